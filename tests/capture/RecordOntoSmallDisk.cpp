// Records the test pipeline onto the small disk named first on the command line until the disk is
// full, then, after making room, once more for a second. Prints how each recording ended and
// copies each file into the folder named second. With --sound, the device plays a tone too.

#include "RecordingChecks.h"
#include "RecordingTestPipeline.h"
#include "capture/gst/GstMovieFileOutput.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <gst/gst.h>
#include <string_view>

namespace {

using pixmoth::test::FinishSpy;
using pixmoth::test::startRecordingWithSpy;

bool report(const char* what, const FinishSpy& spy)
{
    const auto calls = spy.calls();
    if (calls.size() != 1) {
        std::printf("%s: %zu finish calls\n", what, calls.size());
        return false;
    }
    const auto& error = calls[0].error;
    const bool usable = !error || error->recordingSuccessfullyFinished.value_or(false);
    std::printf("%s: usable=%d error=%s\n", what, usable ? 1 : 0,
        error ? error->localizedDescription.toUtf8().constData() : "none");
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    gst_init(&argc, &argv);
    const bool sound = argc == 4 && std::string_view(argv[1]) == "--sound";
    if (argc != 3 && !sound) {
        std::fprintf(stderr, "usage: %s [--sound] DISK OUT\n", argv[0]);
        return 2;
    }
    const QDir disk(QString::fromLocal8Bit(argv[argc - 2]));
    const QDir out(QString::fromLocal8Bit(argv[argc - 1]));
    pixmoth::test::RecordingTestPipeline session(
        320, 640, 30, sound ? pixmoth::test::TestSound::tone : pixmoth::test::TestSound::none);
    if (!session.start())
        return 1;
    auto output = std::make_shared<pixmoth::capture::gst::GstMovieFileOutput>();
    session.attach(output);

    const QString full = QStringLiteral("full.mp4");
    auto filling = startRecordingWithSpy(*output, QUrl::fromLocalFile(disk.filePath(full)));
    if (!filling->waitForCall(std::chrono::seconds(60)) || !report("full", *filling))
        return 1;
    QFile::copy(disk.filePath(full), out.filePath(full));
    QFile::remove(disk.filePath(full));

    const QString next = QStringLiteral("next.mp4");
    auto after = startRecordingWithSpy(*output, QUrl::fromLocalFile(disk.filePath(next)));
    session.runFor(std::chrono::milliseconds(1000));
    output->stopRecording();
    if (!after->waitForCall() || !report("next", *after))
        return 1;
    QFile::copy(disk.filePath(next), out.filePath(next));
    return 0;
}
