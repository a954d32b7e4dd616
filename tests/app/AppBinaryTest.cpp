#include "app/AppProcess.h"
#include "server/HttpTestClient.h"
#include "support/TestSupport.h"

#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace pixmoth::test;

namespace {

TEST(AppBinary, ServesStatusOnTheLoopbackPortAndStopsOnRequest)
{
    AppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();

    const HttpReply reply
        = exchange(AppProcess::port, requestBytes("GET", "/status", "Origin: http://localhost:8080\r\n"));
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("access-control-allow-origin"), QStringLiteral("http://localhost:8080"));
    const QJsonObject status = reply.json().object();
    EXPECT_EQ(status.size(), 10);
    EXPECT_EQ(status.value("app"), QJsonValue("pixmoth-mirror"));
    EXPECT_EQ(status.value("recording"), QJsonValue(false));

    EXPECT_TRUE(app.stop());
    EXPECT_FALSE(app.output().contains(QLatin1String("[HTTP] ")));
}

TEST(AppBinary, TakenPortPrintsOneLineAndTheAppRunsOn)
{
    AppProcess app;
    ASSERT_TRUE(app.waitForFreePort()) << app.error().toStdString();
    const int blocker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(AppProcess::port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);

    ASSERT_TRUE(app.launch()) << app.error().toStdString();
    const QString line = QStringLiteral("[HTTP] Cannot listen on 7777: Address already in use (127.0.0.1:7777)\n");
    ASSERT_TRUE(waitUntil([&] { return app.output().contains(line); }, std::chrono::seconds(30)))
        << app.output().toStdString();
    QTest::qWait(1000); // long enough for a second line or an exit to show
    EXPECT_TRUE(app.isRunning());
    EXPECT_EQ(app.output().count(QLatin1String("[HTTP] ")), 1) << app.output().toStdString();
    ::close(blocker);
    EXPECT_TRUE(app.stop());
}

TEST(AppBinary, SecondLaunchHandsOverToTheRunningAppAndExitsCleanly)
{
    AppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();

    QProcess second;
    second.setProcessEnvironment(app.environment());
    second.start(QStringLiteral(PIXMOTH_APP_BINARY), {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // It never built objects of its own: no device scan, no service.
    const QString printed = QString::fromUtf8(second.readAllStandardOutput());
    EXPECT_EQ(printed, QStringLiteral("Pixmoth Mirror is already running; its window was brought to the front.\n"));
    EXPECT_FALSE(printed.contains(QLatin1String("[CMIO] "))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QLatin1String("[HTTP] "))) << printed.toStdString();

    EXPECT_TRUE(app.isRunning());
    EXPECT_TRUE(app.ownsListeningPort());
    EXPECT_EQ(exchange(AppProcess::port, requestBytes("GET", "/status", "")).status, 200);
    EXPECT_TRUE(app.stop());
}

struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

// The built binary with an environment that has no display at all.
Finished runWithoutDisplay(const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PIXMOTH_APP_BINARY), arguments);
    Finished run;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(AppBinary, HelpAndVersionNeedNoDisplay)
{
    const Finished help = runWithoutDisplay({ QStringLiteral("--help") });
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: pixmoth-mirror [options]"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--version")));
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

    const Finished version = runWithoutDisplay({ QStringLiteral("--version") });
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    EXPECT_EQ(version.out, QStringLiteral("Pixmoth Mirror %1\n").arg(QStringLiteral(PIXMOTH_VERSION)));
}

TEST(AppBinary, UnknownOptionIsAUsageError)
{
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
    EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("pixmoth-mirror: no display"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
}

} // namespace
