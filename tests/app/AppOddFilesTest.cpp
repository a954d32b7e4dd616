#include "support/AppProcess.h"
#include "support/HttpTestClient.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pixmoth::test;

namespace {

const QByteArray studioOrigin = "Origin: http://localhost:8080\r\n";

QStringList listedNames()
{
    QStringList names;
    const HttpReply reply = exchange(AppProcess::port, requestBytes("GET", "/recordings", studioOrigin));
    for (const QJsonValue& entry : reply.json().array())
        names << entry.toObject().value(QStringLiteral("name")).toString();
    return names;
}

} // namespace

// A FIFO, a folder and a link to a device, all named like movies, beside a real recording:
// the app lists the recording only, keeps answering, and quits at once.
TEST(AppOddFiles, NothingNamedLikeAMovieHoldsUpTheListOrTheQuit)
{
    AppProcess app;
    const QString folder = app.saveFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = QDir(folder).filePath(QStringLiteral("x.mp4"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("folder.mov")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), QDir(folder).filePath(QStringLiteral("zero.mp4"))));
    QProcess writer;
    writer.start(QStringLiteral("gst-launch-1.0"),
        { QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=30"), QStringLiteral("!"),
            QStringLiteral("video/x-raw,format=I420,width=160,height=90,framerate=30/1"), QStringLiteral("!"),
            QStringLiteral("x264enc"), QStringLiteral("speed-preset=ultrafast"), QStringLiteral("!"),
            QStringLiteral("mp4mux"), QStringLiteral("!"), QStringLiteral("filesink"),
            QStringLiteral("location=") + QDir(folder).filePath(QStringLiteral("take.mp4")) });
    ASSERT_TRUE(writer.waitForFinished(30000) && writer.exitCode() == 0) << writer.readAllStandardError().toStdString();

    ASSERT_TRUE(app.start()) << app.error().toStdString();
    // Each listing refreshes the library; none may pile up loads or wait on the FIFO.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(listedNames(), QStringList{ QStringLiteral("take.mp4") }) << app.output().toStdString();

    QElapsedTimer quit;
    quit.start();
    const bool stopped = app.stop();
    // Lets a reader stuck in open() go, so that a failing run ends.
    const int writerEnd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writerEnd >= 0)
        ::close(writerEnd);
    EXPECT_TRUE(stopped);
    EXPECT_LT(quit.elapsed(), 5000) << app.output().toStdString();
}
