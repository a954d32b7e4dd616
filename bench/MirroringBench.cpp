// Mirroring cost: CPU time per second of the app's capture path (CaptureManager over the
// GStreamer layer, a synthetic 1170x2532@60 device, the CapturePreview on screen) beside a bare
// pipeline with the same source into a fakesink, measured in one run. Prints both, their ratio,
// and the frames that reached the preview and the frames the window drew per second; then the
// CPU time per second of the built app itself (its whole window) mirroring the same device beside
// gst-launch showing an equally cheap live source of the same size in an ximagesink, scaled to
// the size the app shows the picture at (read from the screen through a stamped device), over
// interleaved runs (median with min/max), and checks the goal. Cores come from taskset.
//
//   mirroring-bench [seconds] [runs] [app]   (default 8 s per measurement, 3 runs, the app built
//                                             with it; run under Xvfb, in a network namespace
//                                             of its own)

#include "BenchSupport.h"
#include "ScreenStamp.h"
#include "app/RenderBackend.h"
#include "capture/CaptureManager.h"
#include "capture/PreviewSink.h"
#include "capture/gst/GstCaptureLayer.h"
#include "capture/synthetic/SyntheticFrameSource.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSize>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <gst/gst.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(PixmothMirrorPlugin)

namespace {

constexpr int width = 1170;
constexpr int height = 2532;
constexpr int fps = 60;
constexpr int warmUpMs = 1500;

struct Figures {
    double cpuPerSecond = 0;
    double framesPerSecond = 0;
    double drawnPerSecond = 0;
};

// Runs the event loop (sleeping while idle) for `ms`.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop for `ms` and measures CPU and the two counters over that time.
Figures measure(int ms, const std::atomic<long>& frames, const std::atomic<long>& drawn)
{
    const long frames0 = frames.load();
    const long drawn0 = drawn.load();
    const double cpu0 = bench::ownCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    settle(ms);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    return { (bench::ownCpuSeconds() - cpu0) / seconds, double(frames.load() - frames0) / seconds,
        double(drawn.load() - drawn0) / seconds };
}

Figures measureBarePipeline(int ms)
{
    pixmoth::capture::synthetic::SyntheticFrameSource source(width, height, fps);
    GstElement* pipeline = gst_pipeline_new("bare");
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", TRUE, "signal-handoffs", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source.element(), sink, nullptr);
    if (!gst_element_link(source.element(), sink)) {
        std::fprintf(stderr, "cannot link the bare pipeline\n");
        gst_object_unref(pipeline);
        return {};
    }
    std::atomic<long> frames{ 0 };
    const std::atomic<long> none{ 0 };
    g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer counter) {
        ++*static_cast<std::atomic<long>*>(counter);
    }),
        &frames);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    source.start();
    gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND);
    settle(warmUpMs);
    const Figures figures = measure(ms, frames, none);
    source.stop();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return figures;
}

// A phone-shaped stage about the size the window gives it.
constexpr QSize stageSize(460, 960);

// The app's capture path: CaptureManager mirroring the device, its frames shown by a
// CapturePreview in a window, or (`draw` false) only handed to a preview sink.
Figures measureApp(int ms, bool draw)
{
    using namespace pixmoth;
    auto layer = std::make_shared<capture::gst::GstCaptureLayer>(
        QStringLiteral("Bench Phone=%1x%2@%3").arg(width).arg(height).arg(fps));
    capture::CaptureManager manager(layer);
    QObject::connect(&manager, &capture::CaptureManager::selectedDeviceChanged, &manager,
        &capture::CaptureManager::mirrorSelectedDevice);

    std::atomic<long> frames{ 0 };
    std::atomic<long> drawn{ 0 };
    capture::PreviewSink bareSink;
    std::unique_ptr<QQuickView> view;
    capture::PreviewSink* sink = &bareSink;
    if (draw) {
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setInitialProperties({ { QStringLiteral("session"), QVariant::fromValue(manager.session()) } });
        view->setSource(QUrl(QStringLiteral("qrc:/PixmothMirror/CapturePreview.qml")));
        if (!view->rootObject()) {
            std::fprintf(stderr, "cannot load CapturePreview\n");
            return {};
        }
        view->resize(stageSize);
        view->show();
        auto* output = view->rootObject()->childItems().value(0);
        sink = output ? output->property("frameSink").value<capture::PreviewSink*>() : nullptr;
        if (!sink) {
            std::fprintf(stderr, "the preview has no frame sink\n");
            return {};
        }
        QObject::connect(
            view.get(), &QQuickWindow::frameSwapped, view.get(), [&drawn] { ++drawn; }, Qt::DirectConnection);
    } else {
        // Scaled as for the drawn case, so the two differ only by the drawing.
        manager.session()->attachPreview(&bareSink);
        manager.session()->setPreviewTarget(&bareSink, stageSize, true);
    }
    QObject::connect(
        sink, &capture::PreviewSink::framePresented, sink, [&frames] { ++frames; }, Qt::DirectConnection);

    QElapsedTimer waiting;
    waiting.start();
    while (!(manager.isRunning() && frames.load() > 0) && waiting.elapsed() < 10000)
        settle(50);
    if (!manager.isRunning()) {
        std::fprintf(stderr, "mirroring did not start\n");
        return {};
    }
    settle(warmUpMs);
    const Figures figures = measure(ms, frames, drawn);
    manager.stopMirroring();
    waiting.restart();
    while (manager.isRunning() && waiting.elapsed() < 10000)
        settle(50);
    if (!draw)
        manager.session()->detachPreview(&bareSink);
    return figures;
}

// CPU time per second of a started child over `ms`, after `warmUp` ms; 0 when it died.
double childCpuPerSecond(QProcess& child, int warmUp, int ms)
{
    settle(warmUp);
    const double cpu0 = bench::processCpuSeconds(child.processId());
    QElapsedTimer wall;
    wall.start();
    settle(ms);
    const double cpu1 = bench::processCpuSeconds(child.processId());
    if (cpu0 < 0 || cpu1 < 0 || child.state() != QProcess::Running)
        return 0;
    return (cpu1 - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
}

void endChild(QProcess& child)
{
    child.terminate();
    if (!child.waitForFinished(10000))
        child.kill();
    child.waitForFinished(5000);
}

// The size the built app shows the picture at in its default window, read from the screen.
struct ShownSize {
    int width = 0;
    int height = 0;
};

// The built app, whole window and all, mirroring the device: CPU time per second from /proc.
// The device is stamped, so that the first run can tell the size the picture is shown at.
double measureAppBinary(int ms, const QString& binary, ShownSize& shown)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("TMPDIR"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("PIXMOTH_DEMO_DEVICES"),
        QStringLiteral("Bench Phone=%1x%2@%3+stamp").arg(width).arg(height).arg(fps));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.start(binary, {});
    if (!app.waitForStarted())
        return 0;
    if (shown.width == 0) {
        bench::ScreenReader screen;
        const auto stamp
            = screen.waitForStamp(screen.width(), screen.height(), [&app] { return app.state() == QProcess::Running; });
        const int shownWidth
            = stamp ? bench::shownWidth(screen.grab(0, 0, screen.width(), screen.height()), *stamp) : 0;
        if (shownWidth <= 0)
            bench::fail(QStringLiteral("cannot read the size the app shows the picture at from the screen"));
        shown = { shownWidth, int(std::lround(double(shownWidth) * height / width)) };
    }
    const double perSecond = childCpuPerSecond(app, 3000 + warmUpMs, ms);
    endChild(app);
    return perSecond;
}

// gst-launch drawing a live source of the same size and rate into an ximagesink, scaled to the
// size the app shows it at.
double measureXImageSink(int ms, const ShownSize& shown)
{
    QProcess launch;
    launch.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launch.setStandardOutputFile(QProcess::nullDevice());
    launch.start(QStringLiteral("gst-launch-1.0"),
        { QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("is-live=true"),
            QStringLiteral("pattern=solid-color"), QStringLiteral("!"),
            QStringLiteral("video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1").arg(width).arg(height).arg(fps),
            QStringLiteral("!"), QStringLiteral("videoscale"), QStringLiteral("!"),
            QStringLiteral("video/x-raw,width=%1,height=%2").arg(shown.width).arg(shown.height), QStringLiteral("!"),
            QStringLiteral("videoconvert"), QStringLiteral("!"), QStringLiteral("ximagesink") });
    if (!launch.waitForStarted())
        return 0;
    const double perSecond = childCpuPerSecond(launch, warmUpMs, ms);
    endChild(launch);
    return perSecond;
}

} // namespace

int fail(const char* why)
{
    std::printf("FAILED: %s\n", why);
    return 1;
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    pixmoth::app::chooseRenderBackend();
    gst_init(&argc, &argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const QString binary = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(PIXMOTH_APP_BINARY);
    const int ms = seconds * 1000;

    std::printf("mirroring %dx%d@%d for %d s per run, %u hardware threads, platform %s\n", width, height, fps, seconds,
        std::thread::hardware_concurrency(), qPrintable(QGuiApplication::platformName()));
    const Figures bare = measureBarePipeline(ms);
    std::printf("bare pipeline (synthetic source -> fakesink): %.1f ms CPU per s, %.1f frames/s\n",
        bare.cpuPerSecond * 1000, bare.framesPerSecond);
    const Figures undrawn = measureApp(ms, false);
    std::printf("app capture path into a preview sink, scaled to 460x960, no drawing: %.1f ms CPU per s, %.1f frames/s\n",
        undrawn.cpuPerSecond * 1000, undrawn.framesPerSecond);
    const Figures mirrored = measureApp(ms, true);
    std::printf("app mirroring with the preview on screen:   %.1f ms CPU per s, %.1f frames/s to the preview, "
                "%.1f frames/s drawn\n",
        mirrored.cpuPerSecond * 1000, mirrored.framesPerSecond, mirrored.drawnPerSecond);
    if (bare.cpuPerSecond > 0)
        std::printf("ratio app / bare: %.1f (capture path alone: %.1f)\n", mirrored.cpuPerSecond / bare.cpuPerSecond,
            undrawn.cpuPerSecond / bare.cpuPerSecond);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return fail("the whole-window runs need an X display (run under xvfb-run)");
    std::vector<double> wholeApp, ximage, ratios;
    ShownSize shown;
    for (int run = 0; run < runs; ++run) {
        wholeApp.push_back(measureAppBinary(ms, binary, shown));
        ximage.push_back(measureXImageSink(ms, shown));
        if (wholeApp.back() <= 0)
            return fail("the built app did not run");
        if (ximage.back() <= 0)
            return fail("gst-launch ... ! ximagesink did not run (scripts/install-deps.sh installs gstreamer1.0-x)");
        ratios.push_back(wholeApp.back() / ximage.back());
    }
    const bench::Spread whole = bench::spread(wholeApp);
    const bench::Spread ximagesink = bench::spread(ximage);
    const bench::Spread ratio = bench::spread(ratios);
    std::printf("over %d interleaved runs, median (min-max):\n", runs);
    std::printf("  the built app, whole window, mirroring:   %.0f (%.0f-%.0f) ms CPU per s\n", whole.median * 1000,
        whole.min * 1000, whole.max * 1000);
    std::printf("  gst-launch same-size live source ! videoscale to the shown %dx%d ! videoconvert ! ximagesink: "
                "%.0f (%.0f-%.0f) ms CPU per s\n",
        shown.width, shown.height, ximagesink.median * 1000, ximagesink.min * 1000, ximagesink.max * 1000);
    std::printf("  ratio app / ximagesink: %.2f (%.2f-%.2f)   goal <= 1.2: %s\n", ratio.median, ratio.min, ratio.max,
        ratio.median <= 1.2 ? "met" : "NOT met");
    if (mirrored.framesPerSecond <= 0)
        return fail("no frame reached the preview");
    return 0;
}
