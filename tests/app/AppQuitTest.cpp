#include "support/AppProcess.h"
#include "capture/MovieProbe.h"
#include "support/HttpTestClient.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <csignal>
#include <gtest/gtest.h>

using namespace pixmoth::test;

namespace {

const QByteArray studioOrigin = "Origin: http://localhost:8080\r\n";

QJsonObject status()
{
    return exchange(AppProcess::port, requestBytes("GET", "/status", studioOrigin)).json().object();
}

// The app mirroring a small synthetic phone and recording it for about a second.
class AppQuitTest : public ::testing::Test {
protected:
    void startRecording()
    {
        app.environment().insert(QStringLiteral("PIXMOTH_DEMO_DEVICES"), QStringLiteral("Quit Phone=320x240@30"));
        ASSERT_TRUE(app.start()) << app.error().toStdString();
        // The size is known while the session is still starting; a take needs it running.
        ASSERT_TRUE(waitUntil(
            [] {
                const QJsonObject now = status();
                return now.value(QStringLiteral("connected")).toBool() && now.value(QStringLiteral("width")).toInt() == 320;
            },
            std::chrono::seconds(30)))
            << app.output().toStdString();

        const HttpReply started = exchange(AppProcess::port, requestBytes("POST", "/record/start", studioOrigin));
        ASSERT_EQ(started.status, 200) << started.body.toStdString();
        fileName = started.json().object().value(QStringLiteral("file")).toString();
        ASSERT_FALSE(fileName.isEmpty());
        ASSERT_TRUE(waitUntil([] { return status().value(QStringLiteral("duration")).toDouble() >= 1.0; }));
    }

    void terminate()
    {
        // Never 0: that would signal the whole process group, the test runner included.
        if (app.pid() > 0)
            ::kill(pid_t(app.pid()), SIGTERM);
    }

    void expectCompleteFile()
    {
        const MovieFacts facts = probeMovie(QDir(app.saveFolder()).filePath(fileName));
        EXPECT_TRUE(facts.readable);
        EXPECT_EQ(facts.width, 320);
        EXPECT_EQ(facts.height, 240);
        EXPECT_GT(facts.duration, 0.5);
        EXPECT_GT(facts.frames, 10);
    }

    AppProcess app;
    QString fileName;
};

} // namespace

TEST_F(AppQuitTest, SigtermWhileRecordingFinishesTheFileBeforeExitingWithinFiveSeconds)
{
    ASSERT_NO_FATAL_FAILURE(startRecording());
    QElapsedTimer quitting;
    quitting.start();
    ASSERT_TRUE(app.stop());
    EXPECT_LT(quitting.elapsed(), 5000);
    expectCompleteFile();
}

TEST_F(AppQuitTest, AStudioStoppingWhileTheAppQuitsGetsItsReply)
{
    ASSERT_NO_FATAL_FAILURE(startRecording());
    // The studio asks to stop and the user quits at the same moment: the quit ends the service
    // only once the reply the studio waits for has left.
    RawClient studio;
    ASSERT_TRUE(studio.connect(AppProcess::port));
    ASSERT_TRUE(studio.send(requestBytes("POST", "/record/stop", studioOrigin)));
    terminate();
    const HttpReply stopped = studio.readReply();
    ASSERT_TRUE(app.stop());

    // The stop finishes the file or joins the quit's finish and waits for it; only a stop taken
    // after the file is complete finds the engine idle. Either way the studio gets an answer.
    ASSERT_EQ(stopped.status, 200) << stopped.raw.toStdString();
    const QJsonValue file = stopped.json().object().value(QStringLiteral("file"));
    EXPECT_TRUE(file.toString() == fileName || file.isNull()) << stopped.body.toStdString();
    expectCompleteFile();
}
