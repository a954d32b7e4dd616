#include "support/AppProcess.h"
#include "support/HttpTestClient.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pixmoth::test;

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray output;
};

ToolRun run(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAll();
    return result;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

mode_t modeOf(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

// The clients people resume downloads with, against the app recording a synthetic device.
class DownloadClients : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : { "curl", "wget", "aria2c" }) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is missing; scripts/install-deps.sh installs it";
        }
        app.environment().insert(QStringLiteral("PIXMOTH_DEMO_DEVICES"), QStringLiteral("Test Phone=320x640@30"));
        // A umask that lets everyone read: the recordings must stay the owner's all the same.
        const mode_t saved = ::umask(022);
        const bool started = app.start();
        ::umask(saved);
        ASSERT_TRUE(started) << app.error().toStdString();
        ASSERT_TRUE(waitUntil([&] { return status().value("connected").toBool(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(work.isValid());
    }

    QJsonObject status() const
    {
        return exchange(AppProcess::port, requestBytes("GET", "/status")).json().object();
    }

    QStringList listed() const
    {
        QStringList names;
        for (const auto& entry : exchange(AppProcess::port, requestBytes("GET", "/recordings")).json().array())
            names << entry.toObject().value("name").toString();
        return names;
    }

    QString url(const QString& name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/recordings/%2")
            .arg(AppProcess::port)
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(name)));
    }

    ToolRun curl(const QStringList& arguments) const
    {
        return run(QStringLiteral("curl"), QStringList{ QStringLiteral("-sS") } + arguments, work.path());
    }

    AppProcess app;
    QTemporaryDir work;
};

TEST_F(DownloadClients, TheTakeUnderWayIsRefusedAndTheFinishedOneResumesByteForByte)
{
    const HttpReply start = exchange(AppProcess::port, requestBytes("POST", "/record/start"));
    ASSERT_EQ(start.status, 200) << start.body.constData();
    const QString name = start.json().object().value("file").toString();
    const QString onDisk = QDir(app.saveFolder()).filePath(name);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(onDisk).size() > 16 * 1024; }, std::chrono::seconds(20)));

    // While it is written: not listed, and every client is told it is not there.
    EXPECT_FALSE(listed().contains(name));
    const QString early = work.filePath(QStringLiteral("early.mp4"));
    EXPECT_EQ(curl({ QStringLiteral("-o"), early, QStringLiteral("-w"), QStringLiteral("%{http_code}"), url(name) }).output,
        QByteArray("404"));
    EXPECT_NE(run(QStringLiteral("wget"), { QStringLiteral("-q"), QStringLiteral("-c"), QStringLiteral("-O"),
                                               work.filePath(QStringLiteral("wget-early.mp4")), url(name) },
                  work.path())
                  .exitCode,
        0);
    EXPECT_NE(run(QStringLiteral("aria2c"), { QStringLiteral("-q"), QStringLiteral("-d"), work.path(),
                                                 QStringLiteral("-o"), QStringLiteral("aria-early.mp4"), url(name) },
                  work.path())
                  .exitCode,
        0);

    QTest::qWait(1500);
    const HttpReply stop = exchange(AppProcess::port, requestBytes("POST", "/record/stop"));
    ASSERT_EQ(stop.status, 200);
    ASSERT_EQ(stop.json().object().value("file").toString(), name);
    EXPECT_TRUE(listed().contains(name));
    EXPECT_EQ(modeOf(app.saveFolder()), mode_t(0700));
    EXPECT_EQ(modeOf(onDisk), mode_t(0600));
    const QByteArray whole = contents(onDisk);
    ASSERT_GT(whole.size(), 16 * 1024);

    // A download cut at 40 % and resumed by each client ends as the file, byte for byte.
    const QByteArray head = whole.left(whole.size() * 2 / 5);
    const QString curlCopy = work.filePath(QStringLiteral("curl.mp4"));
    writeFile(curlCopy, head);
    EXPECT_EQ(curl({ QStringLiteral("-C"), QStringLiteral("-"), QStringLiteral("-o"), curlCopy, url(name) }).exitCode, 0);
    EXPECT_TRUE(contents(curlCopy) == whole);

    const QString wgetCopy = work.filePath(QStringLiteral("wget.mp4"));
    writeFile(wgetCopy, head);
    const ToolRun wget = run(
        QStringLiteral("wget"), { QStringLiteral("-q"), QStringLiteral("-c"), QStringLiteral("-O"), wgetCopy, url(name) },
        work.path());
    EXPECT_EQ(wget.exitCode, 0) << wget.output.constData();
    EXPECT_TRUE(contents(wgetCopy) == whole);

    const QString ariaCopy = work.filePath(QStringLiteral("aria.mp4"));
    writeFile(ariaCopy, head);
    const ToolRun aria = run(QStringLiteral("aria2c"),
        { QStringLiteral("-q"), QStringLiteral("-c"), QStringLiteral("-d"), work.path(), QStringLiteral("-o"),
            QStringLiteral("aria.mp4"), url(name) },
        work.path());
    EXPECT_EQ(aria.exitCode, 0) << aria.output.constData();
    EXPECT_TRUE(contents(ariaCopy) == whole);

    // A copy that is already whole and current is not sent again.
    const QString tags = work.filePath(QStringLiteral("etag.txt"));
    EXPECT_EQ(curl({ QStringLiteral("--etag-save"), tags, QStringLiteral("-o"), QStringLiteral("/dev/null"), url(name) })
                  .exitCode,
        0);
    EXPECT_EQ(curl({ QStringLiteral("--etag-compare"), tags, QStringLiteral("-o"), QStringLiteral("/dev/null"),
                  QStringLiteral("-w"), QStringLiteral("%{http_code}"), url(name) })
                  .output,
        QByteArray("304"));
    EXPECT_EQ(curl({ QStringLiteral("-z"), curlCopy, QStringLiteral("-o"), QStringLiteral("/dev/null"),
                  QStringLiteral("-w"), QStringLiteral("%{http_code}"), url(name) })
                  .output,
        QByteArray("304"));
    EXPECT_TRUE(app.stop());
}

TEST_F(DownloadClients, ARangeOfAnotherVersionGetsTheWholeFile)
{
    const QString path = QDir(app.saveFolder()).filePath(QStringLiteral("clip.mp4"));
    QByteArray first(200000, 'a');
    writeFile(path, first);
    const QString tags = work.filePath(QStringLiteral("etag.txt"));
    ASSERT_EQ(curl({ QStringLiteral("--etag-save"), tags, QStringLiteral("-o"), QStringLiteral("/dev/null"),
                  url(QStringLiteral("clip.mp4")) })
                  .exitCode,
        0);
    const QByteArray tag = contents(tags).trimmed();
    ASSERT_TRUE(tag.startsWith('"')) << tag.constData();

    // The same name and size, other bytes: the client's part belongs to the old file.
    const QByteArray second(200000, 'b');
    const QString replacement = QDir(app.saveFolder()).filePath(QStringLiteral(".clip.part"));
    writeFile(replacement, second);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(replacement, path));

    const QString copy = work.filePath(QStringLiteral("copy.mp4"));
    const ToolRun stale = curl({ QStringLiteral("-r"), QStringLiteral("100000-"), QStringLiteral("-H"),
        QStringLiteral("If-Range: ") + QString::fromLatin1(tag), QStringLiteral("-o"), copy, QStringLiteral("-w"),
        QStringLiteral("%{http_code}"), url(QStringLiteral("clip.mp4")) });
    EXPECT_EQ(stale.output, QByteArray("200"));
    EXPECT_TRUE(contents(copy) == second);
    EXPECT_TRUE(app.stop());
}

} // namespace
