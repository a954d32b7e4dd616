// The built app with an Android phone on the stand-in adb server: plugged in while the app runs,
// mirrored, recorded over HTTP, unplugged mid-recording, and streaming past screenrecord's limit.

#include "support/AppProcess.h"
#include "capture/MovieProbe.h"
#include "support/HttpTestClient.h"
#include "support/AdbStandIn.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixmoth::test;
using namespace std::chrono_literals;

namespace {

// The presentation time of every picture in a movie, in seconds, in decoding order.
std::vector<double> pictureTimes(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
            QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"), QStringLiteral("-of"),
            QStringLiteral("csv=p=0"), path });
    probe.waitForFinished(120'000);
    std::vector<double> times;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n'))
        if (bool ok = false; !line.trimmed().isEmpty())
            if (const double time = line.trimmed().toDouble(&ok); ok)
                times.push_back(time);
    return times;
}

class AppAndroid : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.environment().insert(QStringLiteral("ANDROID_ADB_SERVER_PORT"), QString::number(standIn.port()));
        ASSERT_TRUE(app.start()) << app.error().toStdString();
    }

    HttpReply call(const QByteArray& method, const QByteArray& path) const
    {
        return exchange(AppProcess::port, requestBytes(method, path));
    }
    QJsonObject status() const { return call("GET", "/status").json().object(); }
    bool mirroring(const QString& name)
    {
        return waitUntil(
            [&] {
                const QJsonObject now = status();
                return now.value("connected").toBool() && now.value("device").toString() == name;
            },
            30s);
    }

    AdbStandIn standIn;
    AppProcess app;
};

TEST_F(AppAndroid, APhonePluggedInIsMirroredAndItsRecordingKeptWhenUnplugged)
{
    EXPECT_FALSE(status().value("connected").toBool());
    standIn.setPhones({ standInPixel7() });
    ASSERT_TRUE(mirroring(QStringLiteral("Pixel 7"))) << app.output().toStdString();
    EXPECT_EQ(status().value("width"), QJsonValue(360));
    EXPECT_EQ(status().value("height"), QJsonValue(800));

    const HttpReply start = call("POST", "/record/start");
    ASSERT_EQ(start.status, 200) << start.body.constData();
    const QString name = start.json().object().value("file").toString();
    EXPECT_TRUE(name.startsWith(QStringLiteral("Pixel 7 "))) << name.toStdString();
    QTest::qWait(2500); // the recording's length
    standIn.setPhones({});
    ASSERT_TRUE(waitUntil([&] { return !status().value("connected").toBool(); }, 20s));

    // Finished and listed, as for an unplugged capture device.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonArray list = call("GET", "/recordings").json().array();
            return !list.isEmpty() && list.first().toObject().value("name").toString() == name;
        },
        20s));
    const MovieFacts movie = probeMovie(QDir(app.saveFolder()).filePath(name), FrameTiming::asArrived);
    ASSERT_TRUE(movie.readable);
    EXPECT_EQ(movie.width, 360);
    EXPECT_EQ(movie.height, 800);
    EXPECT_TRUE(movie.firstFrameIsKey);
    EXPECT_GE(movie.duration, 2.0);
    EXPECT_TRUE(movie.complaints.isEmpty()) << movie.complaints.toStdString();

    // Back again, mirrored again; and the app quits as usual.
    standIn.setPhones({ standInPixel7() });
    EXPECT_TRUE(mirroring(QStringLiteral("Pixel 7")));
    EXPECT_TRUE(app.stop());
    EXPECT_TRUE(app.output().contains(QStringLiteral("[CMIO] Screen devices: [\"Pixel 7\"]")));
}

// Before Android 14 screenrecord stops after 180 s: the app replaces it in time, so that a
// recording of 200 s has no hole.
TEST_F(AppAndroid, ARecordingOutlastsScreenrecordsTimeLimitWithoutAGap)
{
    StandInPhone phone = standInPixel7();
    phone.sdkLevel = 33;
    standIn.setPhones({ phone });
    ASSERT_TRUE(mirroring(QStringLiteral("Pixel 7")));
    const HttpReply start = call("POST", "/record/start");
    ASSERT_EQ(start.status, 200) << start.body.constData();
    const QString name = start.json().object().value("file").toString();
    QTest::qWait(200'000); // the recording's length
    const HttpReply stop = call("POST", "/record/stop");
    ASSERT_EQ(stop.status, 200);
    // The first run (for the preview), the one for the recording, and the one that replaced it.
    EXPECT_EQ(standIn.screenrecordRuns(), 3);
    EXPECT_FALSE(standIn.requests().join(QLatin1Char('|')).contains(QStringLiteral("--time-limit 0")));

    const QString path = QDir(app.saveFolder()).filePath(name);
    const MovieFacts movie = probeMovie(path, FrameTiming::asArrived);
    ASSERT_TRUE(movie.readable);
    EXPECT_GE(movie.duration, 199.0);
    EXPECT_TRUE(movie.complaints.isEmpty()) << movie.complaints.toStdString();
    const std::vector<double> times = pictureTimes(path);
    ASSERT_GE(times.size(), 5900u);
    double longest = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GT(times[i], times[i - 1]) << "picture " << i;
        longest = std::max(longest, times[i] - times[i - 1]);
    }
    EXPECT_LE(longest, 0.3);
}

} // namespace
