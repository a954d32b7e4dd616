/*
 * Drives the status, start and stop routes over real loopback connections while the test scripts
 * the capture output and the clock underneath. Requests travel from a client to the server and on
 * to the recording engine, and the replies are compared with the engine's state. The central case
 * is a stop request, which stays unanswered until the file is finished. Tests therefore hold the
 * output back, look at the waiting connections, and then either complete the file or end the
 * service.
 */
#include "library/StudioLink.h"
#include "support/HttpTestClient.h"
#include "support/ServedRecordingTest.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::test;
using namespace std::chrono_literals;

namespace {

// The status and recording routes over a real engine and capture manager on the scripted layer.
class RecordingRoutesTest : public ServedRecordingTest {
protected:
    void startServer() { ServedRecordingTest::startServer(nullptr, studio.get()); }

    // Sends an allowed Origin with each call, so the replies can also be checked for the matching
    // cross-origin header.
    HttpReply call(const QByteArray& method, const QByteArray& path) const
    {
        return exchange(server->port(), requestBytes(method, path, "Origin: http://localhost:5173\r\n"));
    }

    QJsonObject status() const { return call("GET", "/status").json().object(); }

    void expectWaitingStopLetGoBy(const std::function<void()>& end);

    std::unique_ptr<library::StudioLink> studio = std::make_unique<library::StudioLink>();
};

TEST_F(RecordingRoutesTest, StatusFollowsMirroringAndRecording)
{
    mirror(QStringLiteral("Test Phone"));
    startServer();
    QJsonObject idle = status();
    EXPECT_EQ(idle.value("connected"), QJsonValue(true));
    EXPECT_EQ(idle.value("device"), QJsonValue("Test Phone"));
    EXPECT_EQ(idle.value("recording"), QJsonValue(false));
    EXPECT_EQ(idle.value("finishing"), QJsonValue(false));
    EXPECT_EQ(idle.value("duration"), QJsonValue(0));
    EXPECT_EQ(idle.value("width"), QJsonValue(qint64(capture->frameSize().width())));
    EXPECT_EQ(idle.value("height"), QJsonValue(qint64(capture->frameSize().height())));
    // The status request above is enough for the link to count as connected.
    EXPECT_TRUE(studio->isConnected());

    const HttpReply started = call("POST", "/record/start");
    ASSERT_EQ(started.status, 200) << started.body.constData();
    const QString file = started.json().object().value("file").toString();
    EXPECT_TRUE(file.endsWith(QLatin1String(".mp4"))) << file.toStdString();
    EXPECT_EQ(started.json().object().value("ok"), QJsonValue(true));

    clock->advance(2.5);
    // The engine picks up the advanced clock with a delay, so the test waits for a duration above
    // zero before asking for the status.
    ASSERT_TRUE(waitUntil([&] { return engine->duration() > 0; }));
    const QJsonObject recording = status();
    EXPECT_EQ(recording.value("recording"), QJsonValue(true));
    EXPECT_EQ(recording.value("finishing"), QJsonValue(false));
    EXPECT_GT(recording.value("duration").toDouble(), 0.0);

    // A second start while recording is refused with the engine's text.
    const HttpReply again = call("POST", "/record/start");
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(
        again.json().object(), (QJsonObject{ { "ok", false }, { "error", recording::localizedDescription(recording::MirrorError::busy) } }));
    // The refusal carries the cross-origin header too, without which a browser would hide the
    // error text from the page.
    EXPECT_EQ(again.header("access-control-allow-origin"), QStringLiteral("http://localhost:5173"));
}

TEST_F(RecordingRoutesTest, StopWaitsForTheFinishedFileAndAnswersEveryWaiter)
{
    mirror();
    startServer();
    ASSERT_EQ(call("POST", "/record/start").status, 200);
    const QUrl url = engine->recordingURL();

    // Two stops while the file is being finished: neither is answered before it is complete.
    std::vector<std::unique_ptr<RawClient>> clients;
    bool waiting = false;
    // A failed ASSERT in here leaves just the lambda, not the test. The clients live in the outer
    // vector so that their connections stay open after it returns.
    runOffMainThread([&] {
        for (int i = 0; i < 2; ++i) {
            clients.push_back(std::make_unique<RawClient>());
            ASSERT_TRUE(clients.back()->connect(server->port()));
            ASSERT_TRUE(clients.back()->send(requestBytes("POST", "/record/stop")));
        }
    });
    ASSERT_TRUE(waitUntil([&] { return output().stopRequests() >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == recording::RecordingEngine::Phase::finishing; }));
    const QJsonObject finishing = status();
    // A file being finished still counts as recording, with finishing set beside it and the
    // duration back at 0.
    EXPECT_EQ(finishing.value("recording"), QJsonValue(true));
    EXPECT_EQ(finishing.value("finishing"), QJsonValue(true));
    EXPECT_EQ(finishing.value("duration"), QJsonValue(0));
    // The 200 ms spent watching the first client cover the second one as well, so that one is
    // checked without further waiting.
    runOffMainThread([&] { waiting = clients[0]->isIdle(200ms) && clients[1]->isIdle(0ms); });
    EXPECT_TRUE(waiting);

    output().appendToFile(4096);
    // The scripted output completes when told to, and this call is what releases both waiting
    // stops.
    output().finishRecording();
    std::vector<HttpReply> replies(2);
    runOffMainThread([&] {
        for (int i = 0; i < 2; ++i)
            replies[i] = clients[i]->readReply();
    });
    for (const HttpReply& reply : replies) {
        EXPECT_EQ(reply.status, 200);
        // Comparing whole objects also fails on an additional key. Both waiters must get the same
        // file name.
        EXPECT_EQ(reply.json().object(), (QJsonObject{ { "ok", true }, { "file", url.fileName() } }));
    }
    EXPECT_EQ(status().value("lastFile"), QJsonValue(url.fileName()));
    EXPECT_EQ(status().value("recording"), QJsonValue(false));
}

TEST_F(RecordingRoutesTest, StopWhileIdleAnswersAtOnceAndStartWithoutDeviceIsRefused)
{
    startServer();
    const HttpReply stop = call("POST", "/record/stop");
    // Stopping with nothing to stop is a successful request with ok false, whereas a start that
    // cannot happen is a 409.
    EXPECT_EQ(stop.status, 200);
    EXPECT_EQ(stop.json().object(), (QJsonObject{ { "ok", false }, { "file", QJsonValue::Null } }));

    const HttpReply start = call("POST", "/record/start");
    EXPECT_EQ(start.status, 409);
    EXPECT_EQ(start.json().object(),
        (QJsonObject{ { "ok", false }, { "error", recording::localizedDescription(recording::MirrorError::noDevice) } }));

    const QJsonObject idle = status();
    EXPECT_EQ(idle.value("connected"), QJsonValue(false));
    // The key has to be present with a null value: a missing key would read as undefined, for
    // which isNull() is false.
    EXPECT_TRUE(idle.value("device").isNull());
}

// A studio's stop waits for the file when `end` ends the service: its connection is let go
// without a reply, and the engine's later completion does nothing.
void RecordingRoutesTest::expectWaitingStopLetGoBy(const std::function<void()>& end)
{
    mirror();
    startServer();
    ASSERT_EQ(call("POST", "/record/start").status, 200);
    RawClient client;
    runOffMainThread([&] {
        ASSERT_TRUE(client.connect(server->port()));
        ASSERT_TRUE(client.send(requestBytes("POST", "/record/stop")));
    });
    // Ending the service earlier could catch the stop before it reached the engine, and then
    // nothing would be waiting.
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == recording::RecordingEngine::Phase::finishing; }));
    end();
    HttpReply reply;
    runOffMainThread([&] { reply = client.readReply(); });
    EXPECT_TRUE(reply.closed);
    EXPECT_TRUE(reply.raw.isEmpty());
    // Completes the file after end() has run, so the engine's completion meets a connection that
    // is already gone and must still bring the engine back to idle.
    output().finishRecording();
    EXPECT_TRUE(waitUntil([&] { return engine->phase() == recording::RecordingEngine::Phase::idle; }));
}

TEST_F(RecordingRoutesTest, ServerGoneWhileAStopWaitsLetsTheConnectionGo)
{
    // Destroys the server outright, without calling stop() first.
    expectWaitingStopLetGoBy([&] { server.reset(); });
}

TEST_F(RecordingRoutesTest, AStopThatTheEngineNeverAnswersIsCutAtTheBoundOfAnOrderlyStop)
{
    // The output is not finished during this stop, so the shortened timeout of 200 ms is what has
    // to cut the waiting connection. The server object itself stays alive, unlike in the test
    // above.
    expectWaitingStopLetGoBy([&] {
        server->setStopTimeout(200ms);
        bool stopped = false;
        server->stop([&] { stopped = true; });
        ASSERT_TRUE(waitUntil([&] { return stopped; }));
        EXPECT_FALSE(server->isListening());
    });
}

} // namespace
