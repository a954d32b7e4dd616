/*
 * Checks that a quit request first lets a running recording finish and its waiting stop be
 * answered, then ends the service, and only then calls the quit callback, once. Most tests put a
 * coordinator over the fixture's engine and server and record the callback in a list instead of
 * leaving the process. The scripted output decides when a recording finishes, so a test can hold
 * the quit back, release it or let it time out. The last two tests run the real event loop to show
 * that quits from QML and from closing the last window reach the coordinator.
 */
#include "app/QuitCoordinator.h"

#include "library/StudioLink.h"
#include "support/HttpTestClient.h"
#include "support/ServedRecordingTest.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <thread>

using namespace pixmoth;
using namespace pixmoth::app;
using namespace pixmoth::test;
using namespace std::chrono_literals;

namespace {

// Long enough for a quit that should not happen to show.
constexpr int settleMs = 600;

class QuitCoordinatorTest : public ServedRecordingTest {
protected:
    // The engine and server pointers are read here, so a test sets both up before it calls this.
    // The callback only adds to events, which lets the test go on after the quit and see its order
    // and count.
    std::unique_ptr<QuitCoordinator> makeCoordinator(int finishTimeoutMs = QuitCoordinator::defaultFinishTimeoutMs)
    {
        return std::make_unique<QuitCoordinator>(
            engine.get(), server.get(), [this] { events << QStringLiteral("quit"); }, finishTimeoutMs);
    }

    // The stop timeout is long, so that a quit within the test's waits shows the stop waited
    // rather than cut.
    void startServer() { ServedRecordingTest::startServer(nullptr, nullptr, 30s); }

    // Everything worth ordering is added here as it happens; comparing the whole list checks order
    // and number together.
    QStringList events;
};

} // namespace

TEST_F(QuitCoordinatorTest, QuitsSoonWhenNothingIsRecordingAndOnlyOnce)
{
    engine = makeEngine();
    const auto coordinator = makeCoordinator();
    coordinator->requestQuit();
    // The state changes within the call, but the callback comes in a later turn of the event loop,
    // which is why events is still empty on the next line.
    EXPECT_TRUE(coordinator->isQuitting());
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    coordinator->requestQuit();
    // Gives a second callback time to show before the list is compared.
    QTest::qWait(settleMs);
    EXPECT_EQ(events, QStringList{ QStringLiteral("quit") });
}

TEST_F(QuitCoordinatorTest, FinishesTheRecordingAndAnswersTheStudioBeforeQuitting)
{
    mirror();
    const QUrl url = *engine->start().url;
    const auto coordinator = makeCoordinator();

    // The studio is already waiting on its stop when the user quits.
    engine->stop([&](std::optional<QUrl> finished) {
        events << QStringLiteral("studio ") + (finished ? finished->fileName() : QStringLiteral("nothing"));
    });
    coordinator->requestQuit();
    coordinator->requestQuit();
    QTest::qWait(settleMs);
    EXPECT_TRUE(events.isEmpty());
    // One stop from the studio and two quit requests reach the output as a single stop request.
    EXPECT_EQ(output().stopRequests(), 1);

    // Nothing but this completes the take. The studio's callback has to run before the quit, so
    // its entry comes first in the list.
    output().finishRecording();
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QStringList{ QStringLiteral("studio ") + url.fileName(), QStringLiteral("quit") }));
    EXPECT_EQ(engine->lastFinishedURL(), url);
}

TEST_F(QuitCoordinatorTest, StopsARunningRecordingItself)
{
    mirror();
    const QUrl url = *engine->start().url;
    output().setFinishesWhenStopped(true);
    const auto coordinator = makeCoordinator();
    coordinator->requestQuit();
    // The request itself stops the recording before it returns; the output's finish is handled
    // later, so the phase is seen here between the two.
    EXPECT_EQ(engine->phase(), recording::RecordingEngine::Phase::finishing);
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(engine->lastFinishedURL(), url);
    EXPECT_EQ(engine->phase(), recording::RecordingEngine::Phase::idle);
}

TEST_F(QuitCoordinatorTest, QuitsAnywayWhenTheOutputNeverFinishes)
{
    mirror();
    ASSERT_TRUE(engine->start().ok());
    // The output is never told to finish before the quit, so only this 200 ms limit can bring it
    // about, and the engine is still in its finishing phase then.
    const auto coordinator = makeCoordinator(200);
    coordinator->requestQuit();
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(engine->phase(), recording::RecordingEngine::Phase::finishing);

    // A finish arriving late does not quit twice.
    output().finishRecording();
    QTest::qWait(settleMs);
    EXPECT_EQ(events, QStringList{ QStringLiteral("quit") });
}

TEST_F(QuitCoordinatorTest, AStudioStopWaitingWhenTheUserQuitsIsAnsweredBeforeTheServiceEnds)
{
    mirror();
    const QUrl url = *engine->start().url;
    ASSERT_NO_FATAL_FAILURE(startServer());
    // Kept for the connection attempt at the end, when the server no longer listens.
    const quint16 port = server->port();

    // The studio's stop waits for the file; it reads its reply as soon as there is one.
    RawClient studio;
    runOffMainThread([&] {
        ASSERT_TRUE(studio.connect(port));
        ASSERT_TRUE(studio.send(requestBytes("POST", "/record/stop", "Origin: http://localhost:5173\r\n")));
    });
    // The stop must have reached the output before the quit is requested; otherwise the
    // coordinator could be the one to stop the recording, and no studio reply would be waiting on
    // it.
    ASSERT_TRUE(waitUntil([&] { return output().stopRequests() >= 1; }));
    HttpReply reply;
    std::atomic<bool> answered = false;
    // Reading blocks until the reply is there, so it has its own thread while the main thread runs
    // the event loop. The main thread looks at reply only after the join; until then it uses the
    // atomic flag.
    std::thread reader([&] {
        reply = studio.readReply();
        answered = true;
        studio.shutdownWrite();
    });
    bool answeredBeforeQuit = false;
    const auto coordinator = std::make_unique<QuitCoordinator>(engine.get(), server.get(), [&] {
        // Sampled at the moment of the quit: checking the flag after the wait would not show which
        // came first.
        answeredBeforeQuit = answered;
        events << QStringLiteral("quit");
    });
    coordinator->requestQuit();
    QTest::qWait(settleMs);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(server->isListening());

    output().finishRecording();
    const bool quit = waitUntil([&] { return !events.isEmpty(); });
    // Joined before the assertion on quit: a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the process.
    reader.join();
    ASSERT_TRUE(quit);
    EXPECT_TRUE(answeredBeforeQuit);
    EXPECT_EQ(reply.status, 200) << reply.raw.toStdString();
    EXPECT_EQ(reply.json().object(), (QJsonObject{ { "ok", true }, { "file", url.fileName() } }));
    // The service has ended: nothing listens any more.
    EXPECT_FALSE(server->isListening());
    RawClient late;
    EXPECT_FALSE(late.connect(port));
}

TEST_F(QuitCoordinatorTest, QuitsAfterTheServiceWhenNothingIsRecording)
{
    engine = makeEngine();
    ASSERT_NO_FATAL_FAILURE(startServer());
    const quint16 port = server->port();
    const auto coordinator = makeCoordinator();
    coordinator->requestQuit();
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    // By the time the callback has run, the server has already stopped.
    EXPECT_FALSE(server->isListening());
    RawClient late;
    EXPECT_FALSE(late.connect(port));
}

namespace {

// Runs the application's event loop until something ends it; a stuck loop ends after 10 s with 99.
int runEventLoop()
{
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });
    return QCoreApplication::exec();
}

} // namespace

TEST(QuitCoordinatorSources, QtQuitFromTheViewsAsksTheCoordinator)
{
    // With neither an engine nor a server there is nothing to wait for. Exit code 7 shows that the
    // loop was ended by this callback, and not by Qt (0) or by the time limit (99).
    QuitCoordinator coordinator(nullptr, nullptr, [] { QCoreApplication::exit(7); });
    QQmlApplicationEngine engine;
    // The timer fires only once the event loop runs, so Qt.quit() comes after takeOverQuit has
    // been called below.
    engine.loadData("import QtQml\nTimer { running: true; interval: 0; onTriggered: Qt.quit() }");
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    coordinator.takeOverQuit(engine);
    // Without the take-over the engine itself would end the loop first, with 0.
    EXPECT_EQ(runEventLoop(), 7);
    EXPECT_TRUE(coordinator.isQuitting());
}

TEST(QuitCoordinatorSources, ClosingTheLastWindowAsksTheCoordinator)
{
    QuitCoordinator coordinator(nullptr, nullptr, [] { QCoreApplication::exit(7); });
    coordinator.takeOverLastWindowClosed(*qGuiApp);
    QWindow window;
    window.show();
    // Posted to the loop, so that the window closes while exec() is running and not before it.
    QTimer::singleShot(0, &window, [&] { window.close(); });
    EXPECT_EQ(runEventLoop(), 7);
    EXPECT_TRUE(coordinator.isQuitting());
}
