/*
 * Runs the real application as a separate process and plugs a demo device in and out a hundred
 * times, with a recording started in each round. A text file that the application is pointed at
 * lists the devices, and its HTTP service reports the state and takes the start requests. Starts
 * are collected by file name, and after the last round each of those files has to be a playable
 * movie.
 */
#include "support/AppProcess.h"
#include "capture/MovieProbe.h"
#include "support/HttpTestClient.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixmoth::test;

namespace {

constexpr int rounds = 100;

// Replaces the whole list, so empty text means that no device is plugged in. The text is flushed
// when the file closes at the end of the function.
void writeDevices(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QJsonObject status()
{
    // Each call asks the service anew. A field missing from the reply reads as false.
    return exchange(AppProcess::port, requestBytes("GET", "/status")).json().object();
}

// A phone plugged in, recorded and pulled out during the take, again and again.
TEST(UnplugWhileRecording, EveryTakeThatStartedIsKeptAndNoStartAfterConnectedIsRefused)
{
    AppProcess app;
    const QString devices = QDir(app.home()).filePath(QStringLiteral("devices.txt"));
    writeDevices(devices, {});
    // The "@" is followed by the path of the list, not by a device. Set before start(), as a
    // process gets its environment when it is launched.
    app.environment().insert(QStringLiteral("PIXMOTH_DEMO_DEVICES"), QLatin1Char('@') + devices);
    ASSERT_TRUE(app.start()) << app.error().toStdString();

    QStringList started;
    QStringList refusals;
    for (int round = 0; round < rounds; ++round) {
        writeDevices(devices, "Test Phone=320x640@30\n");
        ASSERT_TRUE(waitUntil([] { return status().value("connected").toBool(); }, std::chrono::seconds(30)))
            << "round " << round << ": the device is not mirrored";
        // Sent as soon as the status says connected: from then on a refusal counts as a failure,
        // apart from the name clash handled below.
        HttpReply start = exchange(AppProcess::port, requestBytes("POST", "/record/start"));
        // A take is named by the second it starts in: one in the same second as the last waits.
        if (start.status == 409 && start.body.contains("already exists")) {
            QTest::qWait(1000);
            start = exchange(AppProcess::port, requestBytes("POST", "/record/start"));
        }
        if (start.status == 200)
            started << start.json().object().value("file").toString();
        else
            refusals << QStringLiteral("round %1: %2").arg(round).arg(QString::fromUtf8(start.body));
        // Pulled out at different points of the take: at once, or up to half a second in.
        QTest::qWait((round * 37) % 500);
        writeDevices(devices, {});
        // The next round must begin with nothing connected, or its first wait would be met by the
        // device of this one.
        ASSERT_TRUE(waitUntil(
            [] {
                const QJsonObject now = status();
                return !now.value("connected").toBool() && !now.value("recording").toBool();
            },
            std::chrono::seconds(30)))
            << "round " << round << ": the device is still mirrored or recorded";
    }
    EXPECT_TRUE(refusals.isEmpty()) << refusals.join(QLatin1Char('\n')).toStdString();

    QStringList lost;
    for (const QString& name : std::as_const(started)) {
        const MovieFacts movie = probeMovie(QDir(app.saveFolder()).filePath(name));
        // A file that opens but holds no frame counts as lost too.
        if (!movie.readable || movie.frames < 1)
            lost << name;
        else
            EXPECT_TRUE(movie.complaints.isEmpty()) << name.toStdString() << ": " << movie.complaints.toStdString();
    }
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " of " << started.size()
                                << " takes that started left no playable file: " << lost.join(QStringLiteral(", ")).toStdString()
                                << "\n" << app.output().toStdString();
    EXPECT_TRUE(app.stop());
}

} // namespace
