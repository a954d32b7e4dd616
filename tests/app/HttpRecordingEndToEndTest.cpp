#include "app/AppProcess.h"
#include "server/HttpTestClient.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace pixmoth::test;

namespace {

constexpr int deviceWidth = 320;
constexpr int deviceHeight = 640;
constexpr int deviceRate = 30;

// What ffprobe reads from a movie file's first video stream.
struct Probe {
    bool readable = false;
    QString format;
    QString codec;
    int width = 0;
    int height = 0;
    double startTime = -1;
    double duration = 0;
    qint64 frames = 0;
};

Probe probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
            QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_name,width,height,nb_read_frames,start_time:format=duration,format_name"),
            QStringLiteral("-of"), QStringLiteral("json"), path });
    Probe result;
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return result;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject stream = root.value("streams").toArray().first().toObject();
    const QJsonObject format = root.value("format").toObject();
    result.readable = !stream.isEmpty();
    result.format = format.value("format_name").toString();
    result.codec = stream.value("codec_name").toString();
    result.width = stream.value("width").toInt();
    result.height = stream.value("height").toInt();
    result.startTime = stream.value("start_time").toString().toDouble();
    result.duration = format.value("duration").toString().toDouble();
    result.frames = stream.value("nb_read_frames").toString().toLongLong();
    return result;
}

class HttpRecordingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.environment().insert(QStringLiteral("PIXMOTH_DEMO_DEVICES"),
            QStringLiteral("Test Phone=%1x%2@%3").arg(deviceWidth).arg(deviceHeight).arg(deviceRate));
        ASSERT_TRUE(app.start()) << app.error().toStdString();
        ASSERT_TRUE(waitUntil([&] { return status().value("connected").toBool(); }, std::chrono::seconds(30)))
            << "the synthetic device is not mirrored";
    }

    HttpReply call(const QByteArray& method, const QByteArray& path) const
    {
        return exchange(AppProcess::port, requestBytes(method, path));
    }

    QJsonObject status() const { return call("GET", "/status").json().object(); }

    AppProcess app;
};

TEST_F(HttpRecordingEndToEnd, RecordsTwiceThroughHttpAndServesTheFiles)
{
    EXPECT_EQ(status().value("device"), QJsonValue("Test Phone"));
    EXPECT_EQ(status().value("width"), QJsonValue(deviceWidth));
    EXPECT_EQ(status().value("height"), QJsonValue(deviceHeight));

    const HttpReply idleStop = call("POST", "/record/stop");
    EXPECT_EQ(idleStop.status, 200);
    EXPECT_EQ(idleStop.json().object(), (QJsonObject{ { "ok", false }, { "file", QJsonValue::Null } }));

    QStringList names;
    for (int round = 0; round < 2; ++round) {
        const HttpReply start = call("POST", "/record/start");
        ASSERT_EQ(start.status, 200) << start.body.constData();
        const QString name = start.json().object().value("file").toString();
        ASSERT_FALSE(name.isEmpty());
        if (round == 0) {
            const HttpReply busy = call("POST", "/record/start");
            EXPECT_EQ(busy.status, 409);
            EXPECT_EQ(busy.json().object(), (QJsonObject{ { "ok", false }, { "error", "Already recording" } }));
        }
        QTest::qWait(2000); // the recording's length
        const HttpReply stop = call("POST", "/record/stop");
        ASSERT_EQ(stop.status, 200);
        EXPECT_EQ(stop.json().object(), (QJsonObject{ { "ok", true }, { "file", name } }));

        // Listed at once after the stop reply.
        const QJsonArray list = call("GET", "/recordings").json().array();
        ASSERT_FALSE(list.isEmpty());
        EXPECT_EQ(list.first().toObject().value("name"), QJsonValue(name));

        const QString path = QDir(app.saveFolder()).filePath(name);
        const Probe movie = probe(path);
        ASSERT_TRUE(movie.readable) << path.toStdString();
        EXPECT_TRUE(movie.format.contains(QLatin1String("mp4"))) << movie.format.toStdString();
        EXPECT_EQ(movie.codec, QStringLiteral("h264"));
        EXPECT_EQ(movie.width, deviceWidth);
        EXPECT_EQ(movie.height, deviceHeight);
        EXPECT_DOUBLE_EQ(movie.startTime, 0.0);
        EXPECT_GT(movie.duration, 1.0);
        EXPECT_LT(movie.duration, 6.0);
        EXPECT_NEAR(double(movie.frames), movie.duration * deviceRate, movie.duration * deviceRate * 0.25);

        // The download is the file, byte for byte.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const HttpReply download = call("GET", "/recordings/" + QUrl::toPercentEncoding(name));
        EXPECT_EQ(download.status, 200);
        EXPECT_TRUE(download.body == file.readAll());
        names << name;
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(status().value("lastFile"), QJsonValue(names[1]));
    EXPECT_TRUE(app.stop());
}

TEST_F(HttpRecordingEndToEnd, KilledWhileRecordingLeavesAReadableFile)
{
    const HttpReply start = call("POST", "/record/start");
    ASSERT_EQ(start.status, 200);
    const QString path = QDir(app.saveFolder()).filePath(start.json().object().value("file").toString());
    QTest::qWait(3000); // past a few index refreshes
    app.kill();
    const Probe movie = probe(path);
    ASSERT_TRUE(movie.readable) << path.toStdString();
    EXPECT_EQ(movie.codec, QStringLiteral("h264"));
    EXPECT_GT(movie.duration, 0.0);
}

} // namespace
