// Start-up: from exec to the window mapped and to the first live picture on the X screen, for the
// built app with a stamped synthetic 1170x2532@60 device present at start, beside a minimal Qt
// Quick window (exec to mapped) and the plain video sink (exec to its first frame), over
// interleaved runs. Cores come from taskset.
//
//   startup-bench [runs] [other-app]     (default 5; under an X server, in a network namespace
//                                         of its own; `other-app`: another build of the app,
//                                         measured in the same runs, in alternating order)
//   startup-bench --minimal-window       (the reference window, started by the bench itself)
//   startup-bench --plain-sink W H       (the reference sink, started by the bench itself)

#include "BenchSupport.h"
#include "ScreenStamp.h"
#include "app/RenderBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickView>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <vector>

namespace {

constexpr int pollMs = 2;
constexpr int timeoutMs = 30000;

// A Qt Quick window as small as one gets: one rectangle, the app's renderer.
int runMinimalWindow(int argc, char* argv[])
{
    // Gone with the bench, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    QGuiApplication application(argc, argv);
    pixmoth::app::chooseRenderBackend();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Minimal.qml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write("import QtQuick\nRectangle { width: 1040; height: 760; color: \"#0a0a0a\" }\n") < 0)
        return 1;
    file.close();
    QQuickView view;
    view.setSource(QUrl::fromLocalFile(path));
    view.show();
    return application.exec();
}

// Milliseconds since `timer` started until `done` held, polled every 2 ms; nothing on timeout or
// when `alive` turns false.
std::optional<double> waitUntil(
    const QElapsedTimer& timer, const std::function<bool()>& done, const std::function<bool()>& alive)
{
    while (timer.elapsed() < timeoutMs && alive()) {
        if (done())
            return double(timer.nsecsElapsed()) / 1e6;
        bench::settle(pollMs);
    }
    return std::nullopt;
}

double minimalWindowMapped(bench::ScreenReader& screen)
{
    bench::Child child;
    child.process.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer timer;
    timer.start();
    child.process.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--minimal-window") });
    const qint64 pid = child.process.waitForStarted() ? child.process.processId() : 0;
    const auto mapped = waitUntil(
        timer, [&] { return screen.windowOf(pid) != 0; }, [&] { return child.process.state() == QProcess::Running; });
    if (!mapped)
        bench::fail(QStringLiteral("the minimal Qt Quick window did not show"));
    return *mapped;
}

double plainSinkFirstFrame(bench::ScreenReader& screen)
{
    bench::Child child;
    child.process.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer timer;
    timer.start();
    // The size the app shows the picture at in its default window.
    child.process.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--plain-sink"), QStringLiteral("262"), QStringLiteral("567") });
    if (!child.process.waitForStarted())
        bench::fail(QStringLiteral("the plain sink did not start"));
    const auto shown = waitUntil(
        timer, [&] { return bench::locateStamp(screen.grab(0, 0, 263, 568)).has_value(); },
        [&] { return child.process.state() == QProcess::Running; });
    if (!shown)
        bench::fail(QStringLiteral("the plain sink showed no frame"));
    return *shown;
}

struct AppStart {
    double mapped = 0;
    double firstPicture = 0;
};

// One start of the app, in the home it keeps across runs (its caches warm, as a user's are).
AppStart appStart(bench::ScreenReader& screen, bench::AppUnderTest& app)
{
    QElapsedTimer timer;
    timer.start();
    app.launch();
    const qint64 pid = app.pid();
    const auto alive = [pid] { return bench::processCpuSeconds(pid) >= 0; };
    unsigned long window = 0;
    const auto mapped = waitUntil(timer, [&] { return (window = screen.windowOf(pid)) != 0; }, alive);
    if (!mapped)
        bench::fail(QStringLiteral("the app's window did not show"));
    const auto picture = waitUntil(
        timer,
        [&] {
            const QRect area = screen.geometry(window);
            return !area.isEmpty()
                && bench::locateStamp(screen.grab(area.x(), area.y(), area.width(), area.height())).has_value();
        },
        alive);
    if (!picture)
        bench::fail(QStringLiteral("the app showed no live picture"));
    app.stop();
    return { *mapped, *picture };
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 2 && QByteArray(argv[1]) == "--minimal-window")
        return runMinimalWindow(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--plain-sink")
        return bench::runStampedPlainSink(std::atoi(argv[2]), std::atoi(argv[3]));
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    bench::ScreenReader screen;
    std::printf("start-up, %d interleaved runs; ms from exec, polled every %d ms\n", runs, pollMs);
    if (argc > 2)
        std::printf("other app: %s\n", argv[2]);
    std::fflush(stdout);

    const QString devices = QStringLiteral("Bench Phone=1170x2532@60+stamp");
    struct Build {
        QString name;
        std::unique_ptr<bench::AppUnderTest> app;
        std::vector<double> mapped, picture, afterMap, ratio;
    };
    std::vector<Build> builds;
    builds.push_back({ QStringLiteral("app"), std::make_unique<bench::AppUnderTest>(devices), {}, {}, {}, {} });
    if (argc > 2)
        builds.push_back({ QStringLiteral("other app"),
            std::make_unique<bench::AppUnderTest>(devices, QString::fromLocal8Bit(argv[2])), {}, {}, {}, {} });
    // A first start fills the caches a user's home has (the compiled QML, fonts); not counted.
    for (Build& build : builds)
        appStart(screen, *build.app);
    std::vector<double> minimal, sink;
    for (int run = 0; run < runs; ++run) {
        minimal.push_back(minimalWindowMapped(screen));
        sink.push_back(plainSinkFirstFrame(screen));
        std::printf("run %d: minimal window mapped %.0f, plain sink first frame %.0f", run + 1, minimal.back(),
            sink.back());
        for (std::size_t i = 0; i < builds.size(); ++i) {
            Build& build = builds[(i + std::size_t(run)) % builds.size()];
            const AppStart started = appStart(screen, *build.app);
            build.mapped.push_back(started.mapped);
            build.picture.push_back(started.firstPicture);
            build.afterMap.push_back(started.firstPicture - started.mapped);
            build.ratio.push_back(started.mapped / minimal.back());
            std::printf(", %s mapped %.0f, first picture %.0f", qPrintable(build.name), started.mapped,
                started.firstPicture);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("\nmedian (min-max) over %d runs, ms from exec:\n", runs);
    std::printf("  minimal Qt Quick window mapped      %s\n", qPrintable(bench::describe(bench::spread(minimal), "%.0f")));
    std::printf("  plain sink's first frame            %s\n", qPrintable(bench::describe(bench::spread(sink), "%.0f")));
    for (const Build& build : builds) {
        const bench::Spread mappedRatio = bench::spread(build.ratio);
        const bench::Spread sinceMap = bench::spread(build.afterMap);
        const QByteArray name = build.name.toLocal8Bit();
        std::printf("  %-9s window mapped             %s   ratio to the minimal window %s   goal <= 1.5: %s\n",
            name.constData(), qPrintable(bench::describe(bench::spread(build.mapped), "%.0f")),
            qPrintable(bench::describe(mappedRatio, "%.2f")), mappedRatio.median <= 1.5 ? "met" : "NOT met");
        std::printf("  %-9s first live picture        %s\n", name.constData(),
            qPrintable(bench::describe(bench::spread(build.picture), "%.0f")));
        std::printf("  %-9s first picture after mapping %s   goal <= 300: %s\n", name.constData(),
            qPrintable(bench::describe(sinceMap, "%.0f")), sinceMap.median <= 300 ? "met" : "NOT met");
    }
    return 0;
}
