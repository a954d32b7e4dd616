// Delay from a frame's making to its pixels on the X screen, frames shown per second and CPU: the
// built app mirroring a stamped synthetic 1170x2532@60 device, beside a plain video sink
// (the same stamped source ! videoscale ! videoconvert ! ximagesink) showing the picture at the
// same size, at three window sizes, over interleaved runs. The stamp (FrameStamp) is read back
// from the screen every ~2 ms. Cores come from taskset.
//
//   latency-bench [seconds] [runs] [cases]   (default 8 s per measurement, 3 runs, the cases
//                                             1,2,3 (4: the default window with 40 recordings
//                                             listed at start); under an X server whose screen is at least
//                                             3840x2160, in a network namespace of its own)
//   latency-bench --plain-sink W H      (the reference, started by the bench itself)

#include "BenchSupport.h"
#include "ScreenStamp.h"
#include "capture/synthetic/FrameStamp.h"
#include "capture/synthetic/SyntheticFrameSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <gst/gst.h>
#include <optional>
#include <vector>

using pixmoth::capture::synthetic::FrameStamp;

namespace {

// These three numbers make up the device string and also turn screen pixels back into source
// pixels, so the picture's proportions and the report follow them.
constexpr int sourceWidth = 1170;
constexpr int sourceHeight = 2532;
constexpr int fps = 60;
// One frame lasts 1000 / 60 = 16.7 ms here, so the limit of two periods used for late frames and
// for the p95 goal is 33.3 ms.
constexpr double periodMs = 1000.0 / fps;
constexpr int grabIntervalUs = 2000;
constexpr int warmUpMs = 1500;
const QString device = QStringLiteral("Bench Phone=%1x%2@%3+stamp").arg(sourceWidth).arg(sourceHeight).arg(fps);

// Delays are in milliseconds and cpu is in cores, with -1 when the process's CPU time could not be
// read. The frames field leaves out the picture already on screen at the start, while grabs counts
// every read, including the failed ones counted in misreads.
struct Measurement {
    double delayMedian = 0;
    double delayP95 = 0;
    double delayMax = 0;
    double shownPerSecond = 0;
    int late = 0;
    double cpu = 0;
    int frames = 0;
    int misreads = 0;
    int grabs = 0;
};

// Moves the deadline on by one interval and sleeps until that absolute time, so the time spent
// reading the screen is part of the spacing and not added to it. The caller sets the deadline once
// and passes the same variable each time.
void sleepUntil(timespec& due)
{
    due.tv_nsec += grabIntervalUs * 1000L;
    // Carries into the seconds: 10 s + 999,000,000 ns plus 2 ms becomes 11 s + 1,000,000 ns. One
    // subtraction is enough because the interval is far below a second.
    if (due.tv_nsec >= 1000000000L) {
        due.tv_nsec -= 1000000000L;
        ++due.tv_sec;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Late (a busy core): start the spacing again from now rather than grab in a burst.
    if (now.tv_sec > due.tv_sec || (now.tv_sec == due.tv_sec && now.tv_nsec > due.tv_nsec)) {
        due = now;
        return;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
}

// Reads the stamp for `ms` and the process's CPU over the same time.
Measurement measure(bench::ScreenReader& screen, const bench::StampOnScreen& stamp, qint64 pid, int ms)
{
    Measurement m;
    std::vector<double> delays;
    // The last accepted stamp. At one read every 2 ms a frame is seen about eight times in its
    // 16.7 ms, and this makes it count once, with the delay of its first sighting.
    std::optional<std::uint32_t> last;
    bool first = true;
    const double cpu0 = bench::processCpuSeconds(pid);
    QElapsedTimer wall;
    wall.start();
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    while (wall.elapsed() < ms) {
        const std::optional<std::uint32_t> value = screen.readStamp(stamp);
        // The clock is read straight after the screen, before any bookkeeping, so that the delay
        // covers the read but not the work below.
        const std::uint32_t now = FrameStamp::now();
        ++m.grabs;
        if (!value) {
            ++m.misreads;
        } else if (!last || *value != *last) {
            // The unsigned difference read as a signed number stays right when the 32-bit
            // microsecond clock wraps: a stamp of 4294967000 read at 5000 gives 5296, so 5.296 ms.
            // A stamp that lies ahead of the clock comes out negative.
            const double delay = double(std::int32_t(now - *value)) / 1000.0;
            // A value that decodes but gives an impossible delay is a misread. It is not kept in
            // last, so the next read is still compared with the last accepted frame.
            if (delay < 0 || delay > 2000) {
                ++m.misreads;
            } else {
                last = value;
                // What was on screen when measuring began was shown before it.
                if (!first)
                    delays.push_back(delay);
                first = false;
            }
        }
        sleepUntil(due);
    }
    // Rates are divided by the time that really passed, since the final read and sleep can run
    // past the requested duration.
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu1 = bench::processCpuSeconds(pid);
    // CPU seconds per wall second: 4 s used over 8 s is 0.5 cores. Either reading being negative
    // gives -1, which check() reports as a process that ended.
    m.cpu = cpu0 >= 0 && cpu1 >= 0 ? (cpu1 - cpu0) / seconds : -1;
    m.frames = int(delays.size());
    m.shownPerSecond = double(delays.size()) / seconds;
    m.late = int(std::count_if(delays.begin(), delays.end(), [](double d) { return d > 2 * periodMs; }));
    m.delayMedian = bench::spread(delays).median;
    m.delayP95 = bench::percentile(delays, 95);
    m.delayMax = delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end());
    return m;
}

// Rejects a measurement whose figures would mean nothing, before it enters the medians.
void check(const Measurement& m, const QString& what, int ms)
{
    if (m.cpu < 0)
        bench::fail(QStringLiteral("%1 ended while it was measured").arg(what));
    // The bar is one new frame per second, 8 in 8 s: it catches a frozen picture, while a merely
    // slow one goes on to be judged by the goals.
    if (m.frames < ms / 1000)
        bench::fail(QStringLiteral("%1 showed %2 readable frames in %3 s").arg(what).arg(m.frames).arg(ms / 1000));
    // More than a fifth of the reads failing is too many: of 4000 reads, 800 misreads pass and 801
    // do not.
    if (m.misreads * 5 > m.grabs)
        bench::fail(QStringLiteral("%1: %2 of %3 reads of the stamp failed").arg(what).arg(m.misreads).arg(m.grabs));
}

// Width and height are the window's size on the X screen, and scale is handed to the app as Qt's
// scale factor.
struct Case {
    const char* name;
    int width;
    int height;
    int scale;
    // Recordings in the save folder at start: measured from the first picture, without warm-up,
    // while the app loads their details.
    int recordings = 0;
};

// The sample the folder cases copy, written once.
QString sampleRecording()
{
    // Both statics are set up on the first call, so a run without folder cases writes no sample.
    // The folder has to outlive the copies made in later runs; it is removed when the program
    // exits.
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("sample.mp4"));
        bench::writePhoneRecording(file, sourceWidth, sourceHeight);
        return file;
    }();
    return path;
}

// A failed request gives -1, which can never match an expected count. A reply that is not a JSON
// array counts as 0.
int listedRecordings()
{
    const bench::HttpReply reply = bench::request(bench::AppUnderTest::port, "GET", "/recordings");
    return reply.status == 200 ? int(QJsonDocument::fromJson(reply.body).array().size()) : -1;
}

// The picture's size inside the app's window, passed from measureApp() to measurePlainSink() so
// that both show it equally large. A width of 0 means not measured yet.
struct Shown {
    int width = 0;
    int height = 0;
    double block = 0;
};

// Measures one fresh app process from start to stop. The environment and the save folder are
// prepared before the start, and the window gets its size before the stamp is looked for, because
// resizing moves and rescales the picture.
Measurement measureApp(bench::ScreenReader& screen, const Case& c, int ms, Shown& shown)
{
    bench::AppUnderTest app(device);
    if (c.scale != 1)
        app.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QString::number(c.scale));
    for (int i = 0; i < c.recordings; ++i)
        if (!QFile::copy(sampleRecording(),
                QDir(app.saveFolder())
                    .filePath(QStringLiteral("Bench Phone %1.mp4").arg(i + 1, 2, 10, QLatin1Char('0')))))
            bench::fail(QStringLiteral("cannot copy the sample recording into the save folder"));
    app.start();
    app.waitUntilMirroring();
    unsigned long window = 0;
    QElapsedTimer timer;
    timer.start();
    while (!(window = screen.windowOf(app.pid())) && timer.elapsed() < 20000)
        bench::settle(100);
    if (!window)
        bench::fail(QStringLiteral("the app's window did not show"));
    if (!screen.place(window, c.width, c.height))
        bench::fail(QStringLiteral("the app's window did not take the size %1x%2").arg(c.width).arg(c.height));
    if (c.recordings == 0)
        bench::settle(warmUpMs);
    const auto alive = [&app] { return bench::processCpuSeconds(app.pid()) >= 0; };
    const std::optional<bench::StampOnScreen> stamp = screen.waitForStamp(c.width, c.height, alive);
    if (!stamp)
        bench::fail(QStringLiteral("no stamp on the app's window at %1").arg(QString::fromLatin1(c.name)));
    // The shown width is found in two independent ways, from the picture's edges and from the size
    // of the stamp's blocks. If a block on screen is a quarter of its source size, the blocks give
    // 1170 / 4 = 292.5 px, and the edges must agree within 5%, about 14.6 px.
    const int width = shownWidth(screen.grab(0, 0, c.width, c.height), *stamp);
    const double fromBlocks = stamp->block * sourceWidth / FrameStamp::block;
    if (width <= 0 || std::abs(width - fromBlocks) > 0.05 * fromBlocks)
        bench::fail(QStringLiteral("cannot tell the picture's shown width (edges %1, blocks %2)")
                        .arg(width)
                        .arg(fromBlocks, 0, 'f', 1));
    // Only the first run of a case sets the size, so the plain sink gets the same one in every
    // run. The height follows from the source's proportions: a width of 351 gives 759.6, rounded
    // to 760.
    if (shown.width == 0)
        shown = { width, int(std::lround(double(width) * sourceHeight / sourceWidth)), stamp->block };
    const Measurement m = measure(screen, *stamp, app.pid(), ms);
    check(m, QStringLiteral("the app"), ms);
    // Asked after the measurement, so that answering the request does not add to the measured CPU.
    if (c.recordings > 0 && listedRecordings() != c.recordings)
        bench::fail(QStringLiteral("the app lists %1 recordings, not %2").arg(listedRecordings()).arg(c.recordings));
    app.stop();
    return m;
}

// Runs this same executable again as the reference, in a process of its own so that its CPU can be
// read separately. The app has been stopped by then, so the two never compete for cores or the
// screen.
Measurement measurePlainSink(bench::ScreenReader& screen, const Shown& shown, int ms)
{
    bench::Child sink;
    sink.process.setProcessChannelMode(QProcess::ForwardedChannels);
    sink.process.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--plain-sink"), QString::number(shown.width), QString::number(shown.height) });
    if (!sink.process.waitForStarted())
        bench::fail(QStringLiteral("the plain sink did not start"));
    bench::settle(warmUpMs);
    const auto alive = [&sink] { return sink.process.state() == QProcess::Running; };
    const std::optional<bench::StampOnScreen> stamp = screen.waitForStamp(shown.width + 1, shown.height + 1, alive);
    if (!stamp)
        bench::fail(QStringLiteral("no stamp on the plain sink's window"));
    // Delay and CPU depend on how many pixels are drawn, so the comparison holds only while both
    // pictures have the same size, here within 5% by block size.
    if (std::abs(stamp->block - shown.block) > 0.05 * shown.block)
        bench::fail(QStringLiteral("the plain sink shows the picture at another size (blocks of %1 px, the app's %2)")
                        .arg(stamp->block)
                        .arg(shown.block));
    const Measurement m = measure(screen, *stamp, sink.process.processId(), ms);
    check(m, QStringLiteral("the plain sink"), ms);
    // Waits for the child to end, so that its window and CPU use do not reach into the next app
    // measurement.
    sink.process.terminate();
    sink.process.waitForFinished(10000);
    return m;
}

QString ms(const bench::Spread& s)
{
    return bench::describe(s, "%.1f");
}

} // namespace

int main(int argc, char* argv[])
{
    // The child started by measurePlainSink() leaves here, before the bench sets up its own
    // application object and reads its other arguments.
    if (argc == 4 && QByteArray(argv[1]) == "--plain-sink")
        return bench::runStampedPlainSink(std::atoi(argv[2]), std::atoi(argv[3]));
    QCoreApplication application(argc, argv);
    gst_init(&argc, &argv);
    // Text that is not a number reads as 0 and is raised to the minimum, 2 s or 1 run.
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 8;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int duration = seconds * 1000;

    bench::ScreenReader screen;
    // The position in this list is the case number on the command line, so a new case belongs at
    // the end.
    const std::vector<Case> all{ { "default 1040x760", 1040, 760, 1 }, { "maximized 1920x1080", 1920, 1080, 1 },
        { "3840x2160 at scale 2", 3840, 2160, 2 }, { "default 1040x760, 40 recordings at start", 1040, 760, 1, 40 } };
    std::vector<Case> cases;
    for (const QString& number : QString::fromLocal8Bit(argc > 3 ? argv[3] : "1,2,3").split(QLatin1Char(','))) {
        // An empty or non-numeric part becomes 0 and is refused with the out-of-range numbers, so
        // "1,,3" fails. Order and repeats are kept: "2,2" measures that case twice, with separate
        // results.
        const int index = number.toInt();
        if (index < 1 || index > int(all.size()))
            bench::fail(QStringLiteral("no case \"%1\" (1 to %2)").arg(number).arg(all.size()));
        cases.push_back(all[std::size_t(index - 1)]);
    }
    if (screen.width() < 3840 || screen.height() < 2160)
        bench::fail(QStringLiteral("the X screen is %1x%2; it must be at least 3840x2160 "
                                   "(xvfb-run -s \"-screen 0 3840x2160x24\")")
                        .arg(screen.width())
                        .arg(screen.height()));
    std::printf("latency of a stamped %dx%d@%d device, %d s per measurement, %d interleaved runs\n", sourceWidth,
        sourceHeight, fps, seconds, runs);
    std::fflush(stdout);

    std::vector<Shown> shown(cases.size());
    // Entry [i][r] of both lists comes from case i in run r, which lets the ratios below pair
    // measurements taken right after each other.
    std::vector<std::vector<Measurement>> apps(cases.size()), plains(cases.size());
    for (int run = 0; run < runs; ++run) {
        // Cases go inside runs, so a slow change in the machine's load spreads over all cases
        // instead of falling on one.
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // The app has to come first: it fills in shown[i], which the plain sink needs for its
            // size.
            apps[i].push_back(measureApp(screen, cases[i], duration, shown[i]));
            plains[i].push_back(measurePlainSink(screen, shown[i], duration));
            const Measurement& a = apps[i].back();
            const Measurement& p = plains[i].back();
            std::printf("run %d, %s: app %.1f/%.1f/%.1f ms, %.1f fps, %d late, CPU %.2f; plain sink %.1f/%.1f/%.1f ms, "
                        "%.1f fps, %d late, CPU %.2f\n",
                run + 1, cases[i].name, a.delayMedian, a.delayP95, a.delayMax, a.shownPerSecond, a.late, a.cpu,
                p.delayMedian, p.delayP95, p.delayMax, p.shownPerSecond, p.late, p.cpu);
            std::fflush(stdout);
        }
    }

    bool allMet = true;
    std::printf("\nmedian (min-max) over %d runs; delay in ms from the frame's making to its pixels on screen\n", runs);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto figure = [](const std::vector<Measurement>& list, double Measurement::*field) {
            std::vector<double> values;
            for (const Measurement& m : list)
                values.push_back(m.*field);
            return bench::spread(values);
        };
        // Divides within each run and then takes the spread, so load shared by a pair cancels out.
        // With app delays 30, 40, 50 and sink delays 20, 40, 25 the ratios are 1.5, 1 and 2,
        // median 1.5, where dividing the medians would give 1.6.
        const auto ratio = [&](double Measurement::*field) {
            std::vector<double> values;
            for (std::size_t r = 0; r < apps[i].size(); ++r)
                values.push_back(plains[i][r].*field > 0 ? apps[i][r].*field / (plains[i][r].*field) : 0);
            return bench::spread(values);
        };
        // The late counts are integers, which the pointers to double fields above cannot select,
        // so they are gathered separately.
        std::vector<double> appLate, plainLate;
        for (std::size_t r = 0; r < apps[i].size(); ++r) {
            appLate.push_back(apps[i][r].late);
            plainLate.push_back(plains[i][r].late);
        }
        const bench::Spread delayRatio = ratio(&Measurement::delayMedian);
        const bench::Spread cpuRatio = ratio(&Measurement::cpu);
        const bench::Spread appP95 = figure(apps[i], &Measurement::delayP95);
        const bench::Spread appFps = figure(apps[i], &Measurement::shownPerSecond);
        const bench::Spread late = bench::spread(appLate);
        std::printf("%s (picture shown %dx%d):\n", cases[i].name, shown[i].width, shown[i].height);
        std::printf("  delay median  app %s   plain sink %s   ratio %s\n",
            qPrintable(ms(figure(apps[i], &Measurement::delayMedian))),
            qPrintable(ms(figure(plains[i], &Measurement::delayMedian))),
            qPrintable(bench::describe(delayRatio, "%.2f")));
        std::printf("  delay p95     app %s   plain sink %s\n", qPrintable(ms(appP95)),
            qPrintable(ms(figure(plains[i], &Measurement::delayP95))));
        std::printf("  delay max     app %s   plain sink %s\n", qPrintable(ms(figure(apps[i], &Measurement::delayMax))),
            qPrintable(ms(figure(plains[i], &Measurement::delayMax))));
        std::printf("  frames shown  app %s   plain sink %s per s\n", qPrintable(ms(appFps)),
            qPrintable(ms(figure(plains[i], &Measurement::shownPerSecond))));
        std::printf("  later than 2 periods  app %s   plain sink %s frames\n",
            qPrintable(bench::describe(late, "%.0f")), qPrintable(bench::describe(bench::spread(plainLate), "%.0f")));
        std::printf("  CPU (cores)   app %s   plain sink %s   ratio %s\n",
            qPrintable(bench::describe(figure(apps[i], &Measurement::cpu), "%.2f")),
            qPrintable(bench::describe(figure(plains[i], &Measurement::cpu), "%.2f")),
            qPrintable(bench::describe(cpuRatio, "%.2f")));
        // The goals are judged on medians over the runs, so with three runs a single bad one does
        // not decide the result.
        const bool delayMet = delayRatio.median <= 1.3 && appP95.median <= 2 * periodMs;
        // One frame per second of slack, so 59 passes: the frame on screen at the start is not
        // counted, and the window rarely covers a whole number of frames.
        const bool smoothMet = appFps.median >= fps - 1 && late.median == 0;
        // While the details of a full folder load, the CPU is a figure, not a goal.
        const bool loading = cases[i].recordings > 0;
        // Counting the CPU goal as met while details load keeps it out of the overall verdict;
        // delay and smoothness still count for that case.
        const bool cpuMet = loading || cpuRatio.median <= 1.2;
        std::printf("  goals: delay <= 1.3x and p95 <= %.1f ms %s; %d fps, none late %s; CPU <= 1.2x %s\n",
            2 * periodMs, delayMet ? "met" : "NOT met", fps, smoothMet ? "met" : "NOT met",
            loading      ? "(not a goal while details load)"
                : cpuMet ? "met"
                         : "NOT met");
        allMet = allMet && delayMet && smoothMet && cpuMet;
    }
    std::printf("all goals: %s\n", allMet ? "met" : "NOT met");
    // The exit status is 0 whether or not the goals are met; the verdict is in the printed text.
    return 0;
}
