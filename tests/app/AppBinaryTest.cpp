/*
 * Runs the built application as a separate process and checks what shows from outside: HTTP
 * answers, printed lines, exit codes and the threads listed in /proc. Tests of the running app go
 * through AppProcess, which starts it, lets the test query it on one fixed port and stops it
 * again; output is mostly judged after the stop, when it is complete. Runs that should end by
 * themselves, such as a second launch or a usage error, use QProcess directly. Because the port is
 * fixed, two serving runs at the same time would collide.
 */
#include "app/RenderBackend.h"
#include "core/ShortTimeSlices.h"
#include "support/AppProcess.h"
#include "support/HttpTestClient.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace pixmoth::test;

namespace {

TEST(AppBinary, ServesStatusOnTheLoopbackPortAndStopsOnRequest)
{
    AppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    // As people run it: not as root.
    QFile processStatus(QStringLiteral("/proc/%1/status").arg(app.pid()));
    ASSERT_TRUE(processStatus.open(QIODevice::ReadOnly));
    // The Uid line lists the real, effective, saved and filesystem ids, separated by tabs. The
    // first section drops everything up to the label, the second cuts at the line's end, leaving
    // for example four times 1000.
    const QString uids
        = QString::fromLatin1(processStatus.readAll()).section(QStringLiteral("\nUid:"), 1).section(u'\n', 0, 0);
    // simplified turns the tabs into single spaces, so the split yields whole numbers: 1000 does
    // not count as 0, but a 0 in any of the four places fails.
    EXPECT_FALSE(uids.simplified().split(u' ').contains(QStringLiteral("0"))) << uids.toStdString();

    const HttpReply reply
        = exchange(AppProcess::port, requestBytes("GET", "/status", "Origin: http://localhost:8080\r\n"));
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("access-control-allow-origin"), QStringLiteral("http://localhost:8080"));
    const QJsonObject status = reply.json().object();
    // Pins the number of fields, so one added to or removed from the status fails here until the
    // count follows.
    EXPECT_EQ(status.size(), 10);
    EXPECT_EQ(status.value("app"), QJsonValue("pixmoth-mirror"));
    EXPECT_EQ(status.value("recording"), QJsonValue(false));

    EXPECT_TRUE(app.stop());
    // Checked after the stop, so it covers the whole run: an ordinary start, request and shutdown
    // print no HTTP line.
    EXPECT_FALSE(app.output().contains(QLatin1String("[HTTP] ")));
}

// Without any display: the offscreen platform, named either way, takes no desktop theme that
// would look for one, and the app serves its API.
TEST(AppBinary, OffscreenNeedsNoDisplay)
{
    struct Case {
        const char* variable;
        QStringList arguments;
    };
    // The platform is named once by the variable and once by the arguments; an empty variable
    // means that it stays unset.
    const Case cases[] = {
        { "offscreen", {} },
        { "", { QStringLiteral("-platform"), QStringLiteral("offscreen") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        AppProcess app;
        // The tests' own environment may name a display, a theme or a platform. Without this the
        // app could find a display after all, or the second case could pass without its arguments
        // being read.
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME", "QT_QPA_PLATFORM" })
            app.environment().remove(QString::fromLatin1(name));
        if (*c.variable)
            app.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.variable));
        app.setArguments(c.arguments);
        ASSERT_TRUE(app.start()) << app.error().toStdString();
        EXPECT_EQ(exchange(AppProcess::port, requestBytes("GET", "/status")).status, 200);
        EXPECT_TRUE(app.stop());
        EXPECT_TRUE(app.errorOutput().isEmpty()) << app.errorOutput().toStdString();
    }
}

// One line at start says which renderer draws the window and why, another how the live picture is
// drawn: on the X server the suite runs under and headless, and when the environment names a choice.
TEST(AppBinary, SaysWhichRendererDrawsAndWhy)
{
    // The exact renderer lines below hold for a machine without a render node, so the test first
    // finds out which kind it runs on.
    const bool gpuNodes = !pixmoth::app::renderNodesIn(QStringLiteral("/sys/class/drm")).empty();
    struct Case {
        const char* platform;
        const char* quickBackend;
        const char* picture; // PIXMOTH_PICTURE
        const char* line; // when the machine has no render node
        const char* pictureLine; // its start; on X it depends on the server's Xv and the sinks installed
    };
    // The last case asks for a native picture off screen: the platform's reason is expected there,
    // not the one from PIXMOTH_PICTURE.
    const Case cases[] = {
        { "xcb", "", "", "[Renderer] Software: no GPU render node", "[Picture] " },
        { "xcb", "", "scene", "[Renderer] Software: no GPU render node",
            "[Picture] Qt Quick draws it: PIXMOTH_PICTURE=scene" },
        { "offscreen", "", "", "[Renderer] Software: no GPU render node",
            "[Picture] Qt Quick draws it: the offscreen platform has no X windows to draw in" },
        { "offscreen", "software", "native", "[Renderer] As QT_QUICK_BACKEND=software asks",
            "[Picture] Qt Quick draws it: the offscreen platform has no X windows to draw in" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + c.quickBackend + " " + c.picture);
        if (QLatin1String(c.platform) == QLatin1String("xcb") && qEnvironmentVariableIsEmpty("DISPLAY")) {
            // Only this case is passed over, not the whole test, since the offscreen cases can
            // still run.
            std::puts("no X display: the X server's case is left out");
            continue;
        }
        AppProcess app;
        // Settings inherited from the shell could change the choice or the reason printed for it,
        // so each case starts without them and adds back only what it names.
        for (const char* name :
            { "QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER", "PIXMOTH_PICTURE" })
            app.environment().remove(QString::fromLatin1(name));
        app.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        if (*c.quickBackend)
            app.environment().insert(QStringLiteral("QT_QUICK_BACKEND"), QString::fromLatin1(c.quickBackend));
        if (*c.picture)
            app.environment().insert(QStringLiteral("PIXMOTH_PICTURE"), QString::fromLatin1(c.picture));
        ASSERT_TRUE(app.start()) << app.error().toStdString();
        EXPECT_TRUE(app.stop());
        const QStringList lines = app.output().split(u'\n').filter(QStringLiteral("[Renderer] "));
        ASSERT_EQ(lines.size(), 1) << app.output().toStdString();
        // A backend named by the case gives the same line on every machine. Otherwise the full
        // line is compared only without a render node; with one, the offscreen case is checked by
        // its beginning, and the xcb case only for printing a single line.
        if (*c.quickBackend || !gpuNodes) {
            EXPECT_EQ(lines.constFirst(), QString::fromLatin1(c.line));
        } else if (QLatin1String(c.platform) == QLatin1String("offscreen")) { // no GPU shows off screen
            EXPECT_TRUE(lines.constFirst().startsWith(QLatin1String("[Renderer] Software: ")))
                << lines.constFirst().toStdString();
        }
        // How the live picture is drawn, in a line of its own.
        const QStringList picture = app.output().split(u'\n').filter(QStringLiteral("[Picture] "));
        ASSERT_EQ(picture.size(), 1) << app.output().toStdString();
        // For the first case the expected beginning is just the tag, so there the count above is
        // the real check.
        EXPECT_TRUE(picture.constFirst().startsWith(QString::fromLatin1(c.pictureLine)))
            << picture.constFirst().toStdString();
    }
}

// GStreamer starts beside the window system, from its own copy of the command line: its options
// still reach it, and the window system is not bothered by them.
TEST(AppBinary, GStreamerTakesItsOwnOptions)
{
    AppProcess app;
    // With the variable gone, the debug message looked for at the end can come only from the
    // command line option.
    app.environment().remove(QStringLiteral("GST_DEBUG"));
    app.setArguments({ QStringLiteral("--gst-debug=GST_INIT:4"), QStringLiteral("--gst-debug-no-color") });
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    // An answer shows that the app did not reject the GStreamer options, as it does an unknown one
    // with a usage error.
    EXPECT_EQ(exchange(AppProcess::port, requestBytes("GET", "/status")).status, 200);
    EXPECT_TRUE(app.stop());
    EXPECT_TRUE(app.errorOutput().contains(QLatin1String("initialized GStreamer successfully")))
        << app.errorOutput().toStdString();
}

// Walks through the app's threads while it records and collects those whose slice equals
// shortTimeSlice. The list has to match exactly, so an encoder or pipeline thread that picks up
// the short slice fails the test just as a missing one does.
TEST(AppBinary, OnlyTheMainAndHttpThreadsRunInShortTimeSlices)
{
    bool honoured = false;
    // Tried on a short-lived thread, so the test's own thread, which goes on to launch the app,
    // does not make the request itself.
    std::thread([&honoured] { honoured = pixmoth::core::requestShortTimeSlices(); }).join();
    if (!honoured)
        GTEST_SKIP() << "this kernel runs every ordinary thread in the same slices";

    AppProcess app;
    // A demo device stands in for a phone; its width of 320 is what the wait below looks for.
    app.environment().insert(QStringLiteral("PIXMOTH_DEMO_DEVICES"), QStringLiteral("Slice Phone=320x240@30"));
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    const QByteArray origin = "Origin: http://localhost:8080\r\n";
    // The size is known while the session is still starting; a take needs it running.
    ASSERT_TRUE(waitUntil([&] {
        const QJsonObject status = exchange(AppProcess::port, requestBytes("GET", "/status", origin)).json().object();
        return status.value("connected").toBool() && status.value("width") == QJsonValue(320);
    }));
    // Recording, so the encoder's threads are there too.
    ASSERT_EQ(exchange(AppProcess::port, requestBytes("POST", "/record/start", origin)).status, 200);

    // Each directory in here is named after a thread id, which is why the name can be turned into
    // a number and passed to threadScheduling.
    const QString tasks = QStringLiteral("/proc/%1/task").arg(app.pid());
    QStringList shortSliced;
    int threads = 0;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto scheduling = pixmoth::core::threadScheduling(task.toInt());
        if (!scheduling)
            continue; // ended meanwhile
        ++threads;
        if (scheduling->slice != pixmoth::core::shortTimeSlice)
            continue;
        QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
        // The main thread is recognised by its id, which equals the process id, because its comm
        // is normally the program's name. Other names come from comm, which the kernel cuts to 15
        // characters; pixmoth-http has 12 and fits.
        shortSliced << (task.toLongLong() == app.pid() ? QStringLiteral("main") : name);
    }
    // Makes sure that the walk really saw a busy process; a short list drawn from a few threads
    // would prove little.
    EXPECT_GT(threads, 5);
    // The directory's order is not fixed, so the names are sorted to compare with the expected
    // pair.
    shortSliced.sort();
    EXPECT_EQ(shortSliced, QStringList({ QStringLiteral("main"), QStringLiteral("pixmoth-http") }));
    EXPECT_EQ(exchange(AppProcess::port, requestBytes("POST", "/record/stop", origin)).status, 200);
    EXPECT_TRUE(app.stop());
}

// Occupies the port before the app starts and checks that the app reports it once and keeps
// running without its service.
TEST(AppBinary, TakenPortPrintsOneLineAndTheAppRunsOn)
{
    AppProcess app;
    // An app left from an earlier test could still hold the port, and then the bind below would
    // fail.
    ASSERT_TRUE(app.waitForFreePort()) << app.error().toStdString();
    const int blocker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(AppProcess::port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening matters: on Linux, two sockets that both set SO_REUSEADDR can bind the same
    // address as long as neither listens, so a merely bound socket might not keep the app out.
    ASSERT_EQ(::listen(blocker, 1), 0);

    ASSERT_TRUE(app.launch()) << app.error().toStdString();
    const QString line = QStringLiteral("[HTTP] Cannot listen on 7777: Address already in use (127.0.0.1:7777)\n");
    // The port belongs to the blocker, so the printed line is the sign to wait for, not an HTTP
    // answer.
    ASSERT_TRUE(waitUntil([&] { return app.output().contains(line); }, std::chrono::seconds(30)))
        << app.output().toStdString();
    QTest::qWait(1000); // long enough for a second line or an exit to show
    EXPECT_TRUE(app.isRunning());
    EXPECT_EQ(app.output().count(QLatin1String("[HTTP] ")), 1) << app.output().toStdString();
    ::close(blocker);
    EXPECT_TRUE(app.stop());
}

// Starts the binary a second time beside a running app. The second process has to end by itself
// with code 0, and the first has to keep its port and go on answering.
TEST(AppBinary, SecondLaunchHandsOverToTheRunningAppAndExitsCleanly)
{
    AppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();

    QProcess second;
    // Both processes get the same environment, so the second launch differs from the first only in
    // coming later.
    second.setProcessEnvironment(app.environment());
    second.start(QStringLiteral(PIXMOTH_APP_BINARY), {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // It never built objects of its own: no device scan, no service.
    const QString printed = QString::fromUtf8(second.readAllStandardOutput());
    // The whole output is compared, so any further line fails here; the two checks after it show
    // which part of the app had started.
    EXPECT_EQ(printed, QStringLiteral("Pixmoth Mirror is already running; its window was brought to the front.\n"));
    EXPECT_FALSE(printed.contains(QLatin1String("[CMIO] "))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QLatin1String("[HTTP] "))) << printed.toStdString();
    // Standard error is not required to be empty: only what AppProcess::complaints picks out of it
    // counts.
    const QString complained = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(AppProcess::complaints(complained).isEmpty()) << complained.toStdString();

    EXPECT_TRUE(app.isRunning());
    EXPECT_TRUE(app.ownsListeningPort());
    EXPECT_EQ(exchange(AppProcess::port, requestBytes("GET", "/status", "")).status, 200);
    EXPECT_TRUE(app.stop());
}

// What a run left behind. An exitCode of -1 with empty texts means that it crashed, did not start
// or did not end within 30 seconds.
struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

// The built binary with an environment that has no display at all.
Finished runWithoutDisplay(const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The platform variable goes too, since a value such as offscreen would let the app start
    // without a display.
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PIXMOTH_APP_BINARY), arguments);
    Finished run;
    // Returning here keeps the -1, which none of the callers expects, so their exit code checks
    // fail. If the process is still running, QProcess kills it on destruction.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(AppBinary, HelpAndVersionNeedNoDisplay)
{
    // The help text belongs on standard output, with standard error left empty, and the run must
    // end before a missing display can matter.
    const Finished help = runWithoutDisplay({ QStringLiteral("--help") });
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: pixmoth-mirror [options]"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--version")));
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

    const Finished version = runWithoutDisplay({ QStringLiteral("--version") });
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    // An exact match: one line with the version the tests were built with, and nothing around it.
    EXPECT_EQ(version.out, QStringLiteral("Pixmoth Mirror %1\n").arg(QStringLiteral(PIXMOTH_VERSION)));
}

TEST(AppBinary, UnknownOptionIsAUsageError)
{
    // There is no display in this run either, so code 2 instead of the 1 expected for a missing
    // display shows that the options are judged first.
    const Finished run = runWithoutDisplay({ QStringLiteral("--record-now") });
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("pixmoth-mirror: Unknown option 'record-now'.")))
        << run.err.toStdString();
}

TEST(AppBinary, NoDisplayIsOneLineAndExitCodeOne)
{
    const Finished run = runWithoutDisplay({});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    // One newline means one line, so a message of Qt's own about the missing display would raise
    // the count and fail.
    EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("pixmoth-mirror: no display"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
}

} // namespace
