// Records the test pipeline into the file named on the command line until it is killed, printing
// every 50 ms how long it has recorded, in milliseconds. With --sound the device plays a tone too,
// with --silent-sound digital silence; --fps=N sets its frame rate (30 unless told).

#include "RecordingTestPipeline.h"
#include "capture/gst/GstMovieFileOutput.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    using pixmoth::test::TestSound;
    TestSound sound = TestSound::none;
    int fps = 30;
    bool understood = argc >= 2;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view option(argv[i]);
        if (option == "--sound")
            sound = TestSound::tone;
        else if (option == "--silent-sound")
            sound = TestSound::silence;
        else if (option.starts_with("--fps=") && std::atoi(argv[i] + 6) > 0)
            fps = std::atoi(argv[i] + 6);
        else
            understood = false;
    }
    if (!understood) {
        std::fprintf(stderr, "usage: %s [--sound | --silent-sound] [--fps=N] FILE.mp4\n", argv[0]);
        return 2;
    }
    pixmoth::test::RecordingTestPipeline session(320, 640, fps, sound);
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
