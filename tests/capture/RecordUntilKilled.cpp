// Records the test pipeline into the file named on the command line until it is killed, printing
// every 50 ms how long it has recorded, in milliseconds. With --sound, the device has sound too.

#include "RecordingTestPipeline.h"
#include "capture/gst/GstMovieFileOutput.h"

#include <chrono>
#include <cstdio>
#include <gst/gst.h>
#include <string_view>

namespace {

class Ignore final : public pixmoth::capture::RecordingDelegate {
public:
    void didFinishRecording(const QUrl&, const std::optional<pixmoth::capture::RecordingError>&) override { }
};

} // namespace

int main(int argc, char* argv[])
{
    gst_init(&argc, &argv);
    const bool sound = argc == 3 && std::string_view(argv[1]) == "--sound";
    if (argc != 2 && !sound) {
        std::fprintf(stderr, "usage: %s [--sound] FILE.mp4\n", argv[0]);
        return 2;
    }
    pixmoth::test::RecordingTestPipeline session(320, 640, 30, sound);
    if (!session.start())
        return 1;
    auto output = std::make_shared<pixmoth::capture::gst::GstMovieFileOutput>();
    session.attach(output);
    const GstClockTime started = session.runningTime();
    output->startRecording(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[argc - 1])), std::make_shared<Ignore>());
    for (;;) {
        session.runFor(std::chrono::milliseconds(50));
        std::printf("%llu\n", static_cast<unsigned long long>((session.runningTime() - started) / GST_MSECOND));
        std::fflush(stdout);
    }
}
