#include "support/AppProcess.h"
#include "capture/MovieProbe.h"
#include "support/HttpTestClient.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/socket.h>

using namespace pixmoth::test;

namespace {

// These feed both the device description and the checks on the finished movie, so the two stay in
// step when a value changes.
constexpr int deviceWidth = 320;
constexpr int deviceHeight = 640;
constexpr int deviceRate = 30;

class HttpRecordingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.environment().insert(QStringLiteral("PIXMOTH_DEMO_DEVICES"),
            QStringLiteral("Test Phone=%1x%2@%3").arg(deviceWidth).arg(deviceHeight).arg(deviceRate));
        ASSERT_TRUE(app.start()) << app.error().toStdString();
        // start() returns once the service answers, which can be before the phone is mirrored; a
        // recording asked for too early would have no picture source to rely on.
        ASSERT_TRUE(waitUntil([&] { return status().value("connected").toBool(); }, std::chrono::seconds(30)))
            << "the synthetic device is not mirrored";
    }

    HttpReply call(const QByteArray& method, const QByteArray& path) const
    {
        return exchange(AppProcess::port, requestBytes(method, path));
    }

    // Asks the app again on each call, so two reads in a row can differ.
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
        const MovieFacts movie = probeMovie(path);
        ASSERT_TRUE(movie.readable) << path.toStdString();
        EXPECT_TRUE(movie.formatName.contains(QLatin1String("mp4"))) << movie.formatName.toStdString();
        EXPECT_EQ(movie.codec, QStringLiteral("h264"));
        EXPECT_EQ(movie.width, deviceWidth);
        EXPECT_EQ(movie.height, deviceHeight);
        EXPECT_DOUBLE_EQ(movie.startTime, 0.0);
        EXPECT_TRUE(movie.firstFrameIsKey);
        // ffmpeg -v error and GStreamer decode it without a word, timestamps included.
        EXPECT_TRUE(movie.complaints.isEmpty()) << movie.complaints.toStdString();
        EXPECT_GT(movie.duration, 1.0);
        EXPECT_LT(movie.duration, 6.0);
        // A loaded machine may skip source ticks: there are frames, and never more than the rate.
        EXPECT_GE(movie.frames, 1);
        EXPECT_LE(double(movie.frames), movie.duration * deviceRate + 1.0)
            << movie.frames << " frames in " << movie.duration << " s";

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

TEST_F(HttpRecordingEndToEnd, AQuickRestartNeverReportsATakeThatIsNotHappening)
{
    // Start, stop after 0.1 s, start again at once.
    const HttpReply first = call("POST", "/record/start");
    ASSERT_EQ(first.status, 200) << first.body.constData();
    const QString firstName = first.json().object().value("file").toString();
    QTest::qWait(100);
    const HttpReply stopped = call("POST", "/record/stop");
    ASSERT_EQ(stopped.status, 200);
    EXPECT_EQ(stopped.json().object(), (QJsonObject{ { "ok", true }, { "file", firstName } }));
    const HttpReply again = call("POST", "/record/start");
    // Both replies are valid, depending on the clock. A first start at 12.00.05 and a second one
    // still within that second want the same name, giving 409; if the second has turned to
    // 12.00.06, the name is free and the take must be real.
    if (again.status == 200) {
        // The clock moved on to the next second: a new file that really records.
        const QString name = again.json().object().value("file").toString();
        EXPECT_NE(name, firstName);
        QTest::qWait(500);
        EXPECT_EQ(call("POST", "/record/stop").json().object(), (QJsonObject{ { "ok", true }, { "file", name } }));
    } else {
        EXPECT_EQ(again.status, 409);
        EXPECT_EQ(again.json().object(),
            (QJsonObject{ { "ok", false },
                { "error",
                    QStringLiteral("A recording named \u201C%1\u201D already exists. Try again in a moment.")
                        .arg(firstName) } }));
        // A refused start must not leave the service claiming that it records.
        EXPECT_FALSE(status().value("recording").toBool());
    }
    EXPECT_TRUE(probeMovie(QDir(app.saveFolder()).filePath(firstName)).readable);

    // Whatever the clock does, a start whose name is taken fails and records nothing: the names
    // of the next seconds are taken here.
    const QDateTime now = QDateTime::currentDateTime();
    // Twenty names, from the current second on, give the request below time to arrive while its
    // name is still taken. They have to match the app's own naming exactly, down to the device
    // name and the date format, or the start would succeed.
    QStringList taken;
    for (int second = 0; second < 20; ++second) {
        const QString name
            = QStringLiteral("Test Phone %1.mp4")
                  .arg(QLocale().toString(now.addSecs(second), QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")));
        QFile file(QDir(app.saveFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
        taken << name;
    }
    const HttpReply refused = call("POST", "/record/start");
    ASSERT_EQ(refused.status, 409) << refused.body.constData();
    const QString error = refused.json().object().value("error").toString();
    EXPECT_TRUE(error.startsWith(QStringLiteral("A recording named \u201C"))) << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("\u201D already exists. Try again in a moment."))) << error.toStdString();
    // With no take running, the stop has nothing to name. This confirms the refusal from the
    // service's side.
    EXPECT_EQ(
        call("POST", "/record/stop").json().object(), (QJsonObject{ { "ok", false }, { "file", QJsonValue::Null } }));
    // The refused start must not have emptied or replaced the file that held the name.
    for (const QString& name : taken) {
        QFile file(QDir(app.saveFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("kept"));
    }
}

TEST_F(HttpRecordingEndToEnd, KilledWhileRecordingLeavesAReadableFile)
{
    const HttpReply start = call("POST", "/record/start");
    ASSERT_EQ(start.status, 200);
    const QString path = QDir(app.saveFolder()).filePath(start.json().object().value("file").toString());
    QTest::qWait(3000); // past a few movie fragments
    app.kill();
    // The probe runs after kill() has waited for the process to end, so nothing is still writing
    // to the file.
    const MovieFacts movie = probeMovie(path);
    ASSERT_TRUE(movie.readable) << path.toStdString();
    EXPECT_EQ(movie.codec, QStringLiteral("h264"));
    EXPECT_GT(movie.duration, 0.0);
}

TEST_F(HttpRecordingEndToEnd, ClientsThatLeaveMidDownloadEndOnlyTheirOwnReply)
{
    // The recording runs through all the broken downloads, so the test also shows that they do not
    // disturb it.
    const HttpReply start = call("POST", "/record/start");
    ASSERT_EQ(start.status, 200);
    const QString name = start.json().object().value("file").toString();

    // Larger than any socket buffer, so the service is still sending when the client leaves.
    QFile big(QDir(app.saveFolder()).filePath(QStringLiteral("big.mp4")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Sets the length without writing any data, so 64 MiB are ready at once. The contents do not
    // matter here, as nothing plays this file.
    ASSERT_TRUE(big.resize(64 * 1024 * 1024));
    big.close();

    for (int round = 0; round < 40; ++round) {
        RawClient client;
        ASSERT_TRUE(client.connect(AppProcess::port));
        ASSERT_TRUE(client.send(requestBytes("GET", "/recordings/big.mp4")));
        char bytes[300];
        qsizetype received = 0;
        // recv() may return fewer bytes than asked for, so it is repeated until 300 have come. By
        // then the reply has surely begun. A result of 0 means that the service closed the
        // connection and a negative one is an error; both fail the round.
        while (received < qsizetype(sizeof bytes)) {
            const ssize_t n = ::recv(client.fd(), bytes + received, sizeof bytes - std::size_t(received), 0);
            ASSERT_GT(n, 0) << "round " << round;
            received += n;
        }
        // Closing with unread bytes resets the connection under the service's next send.
    }

    EXPECT_TRUE(app.isRunning()) << app.output().toStdString();
    EXPECT_TRUE(status().value("recording").toBool());
    // The rounds can end before the first frame reached the file; a take needs a picture to be kept.
    const QFileInfo take(QDir(app.saveFolder()).filePath(name));
    ASSERT_TRUE(waitUntil(
        [&] {
            // QFileInfo caches what it has read, so the size is refreshed on each try; without
            // that the wait could keep seeing the first value.
            QFileInfo now(take);
            now.refresh();
            return now.size() > 16 * 1024;
        },
        std::chrono::seconds(20)));
    const HttpReply stop = call("POST", "/record/stop");
    ASSERT_EQ(stop.status, 200);
    EXPECT_EQ(stop.json().object(), (QJsonObject{ { "ok", true }, { "file", name } }));
    const MovieFacts movie = probeMovie(QDir(app.saveFolder()).filePath(name));
    EXPECT_TRUE(movie.readable);
    // After 40 abandoned downloads a client that stays must still get the whole file, all 67108864
    // bytes.
    EXPECT_EQ(call("GET", "/recordings/big.mp4").body.size(), 64 * 1024 * 1024);
    EXPECT_TRUE(app.stop());
}

} // namespace
