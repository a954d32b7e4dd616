#include "app/QuitCoordinator.h"

#include "recording/RecordingTestSupport.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace pixmoth;
using namespace pixmoth::app;
using namespace pixmoth::test;

namespace {

class QuitCoordinatorTest : public RecordingTest {
protected:
    std::unique_ptr<QuitCoordinator> makeCoordinator(int finishTimeoutMs = QuitCoordinator::defaultFinishTimeoutMs)
    {
        return std::make_unique<QuitCoordinator>(
            engine.get(), [this] { events << QStringLiteral("quit"); }, finishTimeoutMs);
    }

    QStringList events;
};

} // namespace

TEST_F(QuitCoordinatorTest, QuitsSoonWhenNothingIsRecordingAndOnlyOnce)
{
    engine = makeEngine();
    const auto coordinator = makeCoordinator();
    coordinator->requestQuit();
    EXPECT_TRUE(coordinator->isQuitting());
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    coordinator->requestQuit();
    QTest::qWait(QuitCoordinator::replyGraceMs * 2);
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
    QTest::qWait(QuitCoordinator::replyGraceMs * 2);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(output().stopRequests(), 1);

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
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::finishing);
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(engine->lastFinishedURL(), url);
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::idle);
}

TEST_F(QuitCoordinatorTest, QuitsAnywayWhenTheOutputNeverFinishes)
{
    mirror();
    ASSERT_TRUE(engine->start().ok());
    const auto coordinator = makeCoordinator(200);
    coordinator->requestQuit();
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::finishing);

    // A finish arriving late does not quit twice.
    output().finishRecording();
    QTest::qWait(QuitCoordinator::replyGraceMs * 2);
    EXPECT_EQ(events, QStringList{ QStringLiteral("quit") });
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
    QuitCoordinator coordinator(nullptr, [] { QCoreApplication::exit(7); });
    QQmlApplicationEngine engine;
    engine.loadData("import QtQml\nTimer { running: true; interval: 0; onTriggered: Qt.quit() }");
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    coordinator.takeOverQuit(engine);
    // Without the take-over the engine itself would end the loop first, with 0.
    EXPECT_EQ(runEventLoop(), 7);
    EXPECT_TRUE(coordinator.isQuitting());
}

TEST(QuitCoordinatorSources, ClosingTheLastWindowAsksTheCoordinator)
{
    QuitCoordinator coordinator(nullptr, [] { QCoreApplication::exit(7); });
    coordinator.takeOverLastWindowClosed(*qGuiApp);
    QWindow window;
    window.show();
    QTimer::singleShot(0, &window, [&] { window.close(); });
    EXPECT_EQ(runEventLoop(), 7);
    EXPECT_TRUE(coordinator.isQuitting());
}
