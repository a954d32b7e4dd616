// Starting with a full folder: the app started with 40 phone-size recordings in its save folder
// and a stamped synthetic 1170x2532@60 device, against the same app started with an empty folder
// in the same run. From the moment the window maps: the app's CPU in 1 s windows (sampled every
// 500 ms) and the distinct frames shown in each second (the stamp read from the screen every
// 2 ms). Cores come from taskset.
//
//   full-folder-bench [runs] [seconds] [app]   (default 3 runs of 12 s each, the app built with
//                                               it; under an X server, in a network namespace of
//                                               its own)

#include "BenchSupport.h"
#include "ScreenStamp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <gst/gst.h>
#include <optional>
#include <vector>

namespace {

// A tall phone's screen, and how many of its recordings fill the folder.
constexpr QSize phone(1170, 2532);
constexpr int listed = 40;
// The app's CPU is read every cpuSliceMs, the stamp on the screen every pollMs.
constexpr int cpuSliceMs = 500;
constexpr int pollMs = 2;

struct Start {
    // CPU in cores over the 1 s ending at each 500 ms step after the map.
    std::vector<double> cpu;
    // Distinct frames shown in each whole second after the first picture.
    std::vector<int> framesPerSecond;
    double firstPictureMs = 0;
};

int listedCount()
{
    const bench::HttpReply reply = bench::request(bench::AppUnderTest::port, "GET", "/recordings");
    return reply.status == 200 ? int(QJsonDocument::fromJson(reply.body).array().size()) : -1;
}

Start measure(bench::ScreenReader& screen, bench::AppUnderTest& app, int seconds)
{
    app.launch();
    const qint64 pid = app.pid();
    const auto alive = [pid] { return bench::processCpuSeconds(pid) >= 0; };
    QElapsedTimer sinceExec;
    sinceExec.start();
    unsigned long window = 0;
    while ((window = screen.windowOf(pid)) == 0) {
        if (sinceExec.elapsed() > 30000 || !alive())
            bench::fail(QStringLiteral("the app's window did not show"));
        bench::settle(pollMs);
    }
    QElapsedTimer sinceMap;
    sinceMap.start();
    std::vector<double> cpuAt{ bench::processCpuSeconds(pid) };
    if (!screen.place(window, 1040, 760))
        bench::fail(QStringLiteral("the app's window did not take its default size at the top left"));

    Start start;
    std::optional<bench::StampOnScreen> stamp;
    std::optional<std::uint32_t> last;
    int frames = 0;
    qint64 secondStart = 0;
    while (sinceMap.elapsed() < qint64(seconds) * 1000) {
        const qint64 now = sinceMap.elapsed();
        if (now >= qint64(cpuAt.size()) * cpuSliceMs) {
            const double used = bench::processCpuSeconds(pid);
            if (used < 0)
                bench::fail(QStringLiteral("the app ended while it was measured"));
            cpuAt.push_back(used);
        }
        if (!stamp) {
            stamp = bench::locateStamp(screen.grab(0, 0, 1040, 760));
            if (stamp) {
                start.firstPictureMs = double(now);
                secondStart = now;
            }
        } else if (const auto value = screen.readStamp(*stamp)) {
            if (!last || *value != *last)
                ++frames;
            last = value;
        }
        if (stamp && now - secondStart >= 1000) {
            start.framesPerSecond.push_back(frames);
            frames = 0;
            secondStart += 1000;
        }
        bench::settle(pollMs);
    }
    if (!stamp)
        bench::fail(QStringLiteral("the app showed no live picture"));
    for (std::size_t i = 2; i < cpuAt.size(); ++i)
        start.cpu.push_back(cpuAt[i] - cpuAt[i - 2]);
    return start;
}

// From when on (seconds after the map) every 1 s window stays at or below `level`; nothing when
// the last one is above it.
std::optional<double> settledAt(const std::vector<double>& cpu, double level)
{
    std::optional<double> at;
    for (std::size_t i = cpu.size(); i-- > 0;) {
        if (cpu[i] > level)
            break;
        // Window i ends at (i + 2) slices, so it starts at i slices.
        at = double(i) * cpuSliceMs / 1000.0;
    }
    return at;
}

} // namespace

struct Options {
    int runs = 3;
    int seconds = 12;
    // Another build of the app; empty: the one built with the bench.
    QString binary;
};

Options readOptions(const QStringList& arguments)
{
    Options options;
    if (arguments.size() > 1)
        options.runs = std::max(1, arguments[1].toInt());
    if (arguments.size() > 2)
        options.seconds = std::max(6, arguments[2].toInt());
    if (arguments.size() > 3)
        options.binary = arguments[3];
    return options;
}

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    gst_init(&argc, &argv);
    const auto [runs, seconds, binary] = readOptions(QCoreApplication::arguments());
    bench::ScreenReader screen;
    std::printf("start with %d recordings of %dx%d in the folder against an empty folder, %d interleaved runs of "
                "%d s from the window's map\n",
        listed, phone.width(), phone.height(), runs, seconds);
    std::fflush(stdout);

    QTemporaryDir samples;
    const QString sample = QDir(samples.path()).filePath(QStringLiteral("sample.mp4"));
    bench::writePhoneRecording(sample, phone.width(), phone.height());
    const QString devices = QStringLiteral("Bench Phone=%1x%2@60+stamp").arg(phone.width()).arg(phone.height());

    std::vector<double> settled, levels, loadedLevels, minFps, peaks, emptyFps, emptyPicture, fullPicture;
    int unsettled = 0;
    for (int run = 0; run < runs; ++run) {
        // Each start in a home of its own, started once first so that its caches are warm.
        bench::AppUnderTest empty(devices, binary);
        empty.start();
        empty.stop();
        const Start reference = measure(screen, empty, seconds);
        empty.stop();

        bench::AppUnderTest full(devices, binary);
        full.start();
        full.stop();
        for (int i = 0; i < listed; ++i)
            if (!QFile::copy(sample,
                    QDir(full.saveFolder()).filePath(QStringLiteral("Pixmoth Mirror %1.mp4").arg(i + 1, 2, 10, QLatin1Char('0')))))
                bench::fail(QStringLiteral("cannot copy the sample recording"));
        const Start loaded = measure(screen, full, seconds);
        const int count = listedCount();
        full.stop();
        if (count != listed)
            bench::fail(QStringLiteral("the app listed %1 recordings, not %2").arg(count).arg(listed));

        // Plain mirroring's level: the empty folder's second half, its median. "Back" is no higher
        // than that half's highest second, a fifth above the median or 0.05 cores above it,
        // whichever is highest: seconds differ by that much while nothing but mirroring runs.
        const auto secondHalf = [](const std::vector<double>& cpu) {
            return bench::spread(std::vector<double>(cpu.begin() + std::ptrdiff_t(cpu.size() / 2), cpu.end()));
        };
        const bench::Spread steady = secondHalf(reference.cpu);
        const double level = steady.median;
        levels.push_back(level);
        const double threshold = std::max({ steady.max, level * 1.2, level + 0.05 });
        loadedLevels.push_back(secondHalf(loaded.cpu).median);
        const auto at = settledAt(loaded.cpu, threshold);
        if (at)
            settled.push_back(*at);
        else
            ++unsettled;
        peaks.push_back(*std::max_element(loaded.cpu.begin(), loaded.cpu.end()));
        // The first second may start mid-way through the first frames.
        const auto lowest = [](const std::vector<int>& fps) {
            return fps.size() > 1 ? double(*std::min_element(fps.begin() + 1, fps.end())) : 0.0;
        };
        minFps.push_back(lowest(loaded.framesPerSecond));
        emptyPicture.push_back(reference.firstPictureMs);
        fullPicture.push_back(loaded.firstPictureMs);
        emptyFps.push_back(lowest(reference.framesPerSecond));
        std::printf("run %d: mirroring alone %.2f cores (back below %.2f); full folder: CPU per second", run + 1, level,
            threshold);
        for (std::size_t i = 0; i < loaded.cpu.size(); i += 2)
            std::printf(" %.2f", loaded.cpu[i]);
        std::printf(", back to mirroring's level %s, fewest frames in a second %.0f (empty folder %.0f), first "
                    "picture %.0f ms after the map\n",
            at ? qPrintable(QStringLiteral("at %1 s").arg(*at, 0, 'f', 1)) : "never", minFps.back(), emptyFps.back(),
            loaded.firstPictureMs);
        std::fflush(stdout);
    }
    std::printf("\nmedian (min-max) over %d runs:\n", runs);
    std::printf("  mirroring alone, steady CPU (cores)          %s\n", qPrintable(bench::describe(bench::spread(levels), "%.2f")));
    std::printf("  full folder, steady CPU, second half (cores) %s\n",
        qPrintable(bench::describe(bench::spread(loadedLevels), "%.2f")));
    std::printf("  full folder, highest 1 s CPU (cores)         %s\n", qPrintable(bench::describe(bench::spread(peaks), "%.2f")));
    std::printf("  first live picture after the map (ms)        %s, empty folder %s\n",
        qPrintable(bench::describe(bench::spread(fullPicture), "%.0f")),
        qPrintable(bench::describe(bench::spread(emptyPicture), "%.0f")));
    const bool settledInTime = unsettled == 0 && bench::spread(settled).max <= 5.0;
    std::printf("  full folder, back to mirroring's level (s)   %s%s   goal <= 5 s in every run: %s\n",
        settled.empty() ? "-" : qPrintable(bench::describe(bench::spread(settled), "%.1f")),
        unsettled ? qPrintable(QStringLiteral(" (%1 runs never)").arg(unsettled)) : "", settledInTime ? "met" : "NOT met");
    const double fewest = *std::min_element(minFps.begin(), minFps.end());
    std::printf("  full folder, fewest frames shown in a second %s (empty folder %s)   goal >= 59 throughout: %s\n",
        qPrintable(bench::describe(bench::spread(minFps), "%.0f")),
        qPrintable(bench::describe(bench::spread(emptyFps), "%.0f")), fewest >= 59 ? "met" : "NOT met");
    return 0;
}
