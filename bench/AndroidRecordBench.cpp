// Recording an Android phone: CPU of the built app mirroring a stand-in phone at 1080x2400@60
// (screenrecord's H.264 through a stand-in adb server), alone, while recording the phone's own
// stream, and while recording by encoding the picture again (PIXMOTH_PHONE_RECORDING=encode),
// over interleaved runs (median with min/max). Goal: recording / mirroring <= 1.2. Every case
// checks that it mirrored, and that each recording holds the frames it should.
//
//   android-record-bench [seconds] [runs]   (default 10 s per measurement, 3 runs; in a network
//                                            namespace of its own, cores from taskset)

#include "BenchSupport.h"
#include "support/AdbStandIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <gst/gst.h>
#include <map>

namespace {

// The app's status has to report exactly this size, or measure() fails the bench: a scaled-down
// picture would make the CPU figures look cheaper.
constexpr int width = 1080;
constexpr int height = 2400;
constexpr int fps = 60;
// What the app asks screenrecord for.
constexpr int phoneBitRate = 16'000'000;
// Keep this a whole number of seconds: the expected frame count divides it by 1000 as an integer,
// so 3500 would count as 3 s.
constexpr int warmUpMs = 3000;

enum class Case { mirroring, recording, reencoding };

const char* nameOf(Case c)
{
    switch (c) {
    case Case::mirroring:
        return "mirroring alone";
    case Case::recording:
        return "recording (phone's own H.264)";
    case Case::reencoding:
        return "recording by re-encoding";
    }
    return "";
}

// Cores the app used per second of the measurement.
double measure(Case c, pixmoth::test::AdbStandIn& standIn, int seconds)
{
    // A new process and home for each measurement, so neither files nor CPU time carry over from
    // the case before.
    bench::AppUnderTest app(QString{});
    app.setEnvironment(QStringLiteral("ANDROID_ADB_SERVER_PORT"), QString::number(standIn.port()));
    if (c == Case::reencoding)
        app.setEnvironment(QStringLiteral("PIXMOTH_PHONE_RECORDING"), QStringLiteral("encode"));
    app.start();
    app.waitUntilMirroring(60000);
    const QJsonObject state = QJsonDocument::fromJson(app.status()).object();
    if (state.value(QStringLiteral("width")).toInt() != width
        || state.value(QStringLiteral("height")).toInt() != height)
        bench::fail(QStringLiteral("the phone is mirrored at %1x%2, not %3x%4")
                        .arg(state.value(QStringLiteral("width")).toInt())
                        .arg(state.value(QStringLiteral("height")).toInt())
                        .arg(width)
                        .arg(height));
    // Started before the warm-up, so the cost of starting stays out of the CPU window, while the
    // frames of the warm-up do end up in the file.
    if (c != Case::mirroring)
        app.startRecording();
    bench::settle(warmUpMs);
    // CPU time is divided by the wall time that really passed, since settle() may run longer than
    // asked: 12 CPU seconds in 10 s are 1.2 cores.
    const double cpuBefore = bench::processCpuSeconds(app.pid());
    const double wallBefore = bench::wallSeconds();
    bench::settle(seconds * 1000);
    const double cores = (bench::processCpuSeconds(app.pid()) - cpuBefore) / (bench::wallSeconds() - wallBefore);
    if (c != Case::mirroring) {
        // Comes after the second CPU reading, so finishing the file is not measured. It returns
        // once the status names a file, which the next lines read.
        app.stopRecording();
        const QString file
            = QJsonDocument::fromJson(app.status()).object().value(QStringLiteral("lastFile")).toString();
        const QString path = QDir(app.saveFolder()).filePath(file);
        const int frames = bench::framesInFile(path);
        // With the default 10 s this is (10 + 3) * 60 = 780 frames, and the check below accepts
        // 702 or more; a surplus is not an error.
        const int expected = (seconds + warmUpMs / 1000) * fps;
        if (frames < expected * 9 / 10)
            bench::fail(QStringLiteral("%1: %2 holds %3 frames, %4 expected")
                            .arg(QString::fromUtf8(nameOf(c)), file)
                            .arg(frames)
                            .arg(expected));
    }
    // The app listens on a fixed port, and the next start() fails while that port still answers.
    app.stop();
    return cores;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    gst_init(&argc, &argv);
    const QStringList arguments = application.arguments();
    // Text that is not a number becomes 0 and is turned away by the check below.
    const int seconds = arguments.size() > 1 ? arguments[1].toInt() : 10;
    const int runs = arguments.size() > 2 ? arguments[2].toInt() : 3;
    if (seconds <= 0 || runs <= 0)
        bench::fail(QStringLiteral("usage: android-record-bench [seconds] [runs]"));

    pixmoth::test::StandInPhone phone = pixmoth::test::standInPixel7();
    phone.screen = QSize(width, height);
    phone.framesPerSecond = fps;
    pixmoth::test::AdbStandIn standIn;
    std::printf("android-record-bench: stand-in phone %dx%d@%d, %d s per case, %d interleaved runs\n", width, height,
        fps, seconds, runs);
    std::fflush(stdout);
    standIn.prepare(phone, phoneBitRate);
    standIn.setPhones({ phone });

    const Case cases[] = { Case::mirroring, Case::recording, Case::reencoding };
    std::map<Case, std::vector<double>> figures;
    for (int run = 0; run < runs; ++run) {
        // Each run goes through all cases in turn, so slow drift of the machine touches them alike
        // and figures with the same index were taken close together.
        for (const Case c : cases) {
            const double cores = measure(c, standIn, seconds);
            figures[c].push_back(cores);
            std::printf("  run %d, %-30s %.2f cores\n", run + 1, nameOf(c), cores);
            std::fflush(stdout);
        }
    }
    std::printf("CPU of the app, cores (median (min–max)):\n");
    for (const Case c : cases)
        std::printf("  %-32s %s\n", nameOf(c), qPrintable(bench::describe(bench::spread(figures[c]), "%.2f")));
    std::vector<double> recordingRatio;
    std::vector<double> reencodingRatio;
    for (int run = 0; run < runs; ++run) {
        // The ratio is formed within a run and the spread taken over these ratios, which is not
        // the ratio of the medians printed above.
        recordingRatio.push_back(figures[Case::recording][run] / figures[Case::mirroring][run]);
        reencodingRatio.push_back(figures[Case::reencoding][run] / figures[Case::mirroring][run]);
    }
    const bench::Spread ratio = bench::spread(recordingRatio);
    // A missed goal is only printed and the exit status stays 0; failed checks end the bench with
    // 1.
    std::printf("  recording / mirroring:           %s   goal <= 1.2: %s\n", qPrintable(bench::describe(ratio, "%.2f")),
        ratio.median <= 1.2 ? "met" : "NOT met");
    std::printf(
        "  re-encoding / mirroring:         %s\n", qPrintable(bench::describe(bench::spread(reencodingRatio), "%.2f")));
    return 0;
}
