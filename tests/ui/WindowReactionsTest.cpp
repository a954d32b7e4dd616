/*
 * Drives WindowReactions through showing, device selection, save folder changes and finished
 * recordings, and checks what follows in the capture manager, the library and the toast. The
 * fixture prepares the capture manager and the engine, and each test then calls makeReactions to
 * tie them together at the moment it needs. Two kinds of time are kept apart: capture and
 * recording work is awaited with waitUntil, while the toast runs out only when a test advances the
 * manual scheduler.
 */
#include "ui/WindowReactions.h"

#include "library/RecordingsLibrary.h"
#include "support/RecordingTest.h"
#include "support/ManualJobScheduler.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace pixmoth::test {
namespace {

using ui::WindowReactions;

using namespace std::chrono_literals;

// The window's reactions over the real capture manager (on the scripted layer), the real
// engine and the real library, with delayed jobs run by hand.
class WindowReactionsTest : public RecordingTest {
protected:
    void SetUp() override
    {
        phone = makeScriptedDevice(QStringLiteral("phone"), QStringLiteral("Phone"));
        tablet = makeScriptedDevice(QStringLiteral("tablet"), QStringLiteral("Tablet"));
        layer->setVideoDevices({ phone, tablet });
        capture = std::make_unique<capture::CaptureManager>(layer);
        // The selection is not there as soon as the manager is built. The tests count on it being
        // Phone, the first device in the list.
        ASSERT_TRUE(waitUntil([&] { return capture->hasSelectedDevice(); }));
        engine = makeEngine();
        engine->setCaptureManager(capture.get());
        // QFile creates no parent folders, so writeMovie needs this one to exist already.
        ASSERT_TRUE(QDir().mkpath(home.defaultFolder()));
    }

    void TearDown() override
    {
        // The reactions were given raw pointers to the capture manager and the engine, so they go
        // before the base class tears down.
        reactions.reset();
        RecordingTest::TearDown();
    }

    // The shown state is set before anything is attached. With true, attaching the parts is what
    // has to start mirroring, as no later call asks for it; with false, everything is attached
    // while hidden.
    void makeReactions(bool shown = true)
    {
        reactions = std::make_unique<WindowReactions>(scheduler);
        reactions->setShown(shown);
        reactions->setCapture(capture.get());
        reactions->setRecorder(engine.get());
        reactions->setLibrary(&library);
    }

    // The content is plain text, so a test that finds this file listed also shows that listing
    // needs no playable movie. The check on open is an EXPECT because ASSERT macros cannot be used
    // in a function that returns a value.
    static QUrl writeMovie(const QString& folder, const QString& name)
    {
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not really a movie");
        return QUrl::fromLocalFile(file.fileName());
    }

    QList<QUrl> listed() const
    {
        QList<QUrl> urls;
        for (const library::Recording& item : library.items())
            urls << item.url;
        return urls;
    }

    // Running alone would not tell a finished switch from the old session, since capture may still
    // be running for the previous device. The status text says which device it is.
    bool mirroring(const QString& name)
    {
        return waitUntil(
            [&] { return capture->isRunning() && capture->statusMessage() == QStringLiteral("Mirroring ") + name; });
    }

    // Records with the engine and waits until the finished file is published.
    QUrl record() { return recordTake(2048); }

    std::shared_ptr<ScriptedDevice> phone;
    std::shared_ptr<ScriptedDevice> tablet;
    // Shared with the reactions, so a test can move the same scheduler that holds their delayed
    // jobs.
    std::shared_ptr<ManualJobScheduler> scheduler = std::make_shared<ManualJobScheduler>();
    library::RecordingsLibrary library;
    std::unique_ptr<WindowReactions> reactions;
};

TEST_F(WindowReactionsTest, ShowingMirrorsTheSelectionAndListsTheFolder)
{
    const QUrl movie = writeMovie(home.defaultFolder(), QStringLiteral("Old take.mp4"));
    makeReactions(false);
    EXPECT_FALSE(capture->isRunning());
    EXPECT_TRUE(library.items().isEmpty());

    reactions->setShown(true);
    // Checked without waiting: setShown must have filled the library by the time it returns,
    // whereas mirroring may start later.
    EXPECT_EQ(listed(), QList<QUrl>{ movie });
    ASSERT_TRUE(mirroring(QStringLiteral("Phone")));
}

TEST_F(WindowReactionsTest, ShowingAgainWhileMirroringOnlyRefreshes)
{
    makeReactions();
    ASSERT_TRUE(mirroring(QStringLiteral("Phone")));
    // A restarted session would make another input, so an unchanged count shows that the running
    // one was kept through hiding and showing.
    const auto inputs = layer->madeInputs().size();

    reactions->setShown(false);
    const QUrl movie = writeMovie(home.defaultFolder(), QStringLiteral("New take.mp4"));
    reactions->setShown(true);
    EXPECT_EQ(listed(), QList<QUrl>{ movie });
    EXPECT_EQ(layer->madeInputs().size(), inputs);
}

TEST_F(WindowReactionsTest, SelectionChangesSwitchAndStopMirroring)
{
    makeReactions();
    ASSERT_TRUE(mirroring(QStringLiteral("Phone")));

    capture->selectDeviceByID(QStringLiteral("tablet"));
    ASSERT_TRUE(mirroring(QStringLiteral("Tablet")));
    // The status text could change on its own; the input shows which device the session was really
    // built on.
    EXPECT_EQ(layer->lastInput()->device(), tablet);

    // Every device goes away: the selection becomes none and mirroring stops.
    layer->setVideoDevices({});
    // The list is emptied before the event goes out, so that looking for devices in response to it
    // finds none.
    layer->emitDeviceDisconnected();
    ASSERT_TRUE(waitUntil([&] { return !capture->hasSelectedDevice() && !capture->isRunning(); }));
}

TEST_F(WindowReactionsTest, AnotherSaveFolderIsListedAtOnce)
{
    makeReactions();
    const QString other = home.filePath(QStringLiteral("Elsewhere"));
    ASSERT_TRUE(QDir().mkpath(other));
    const QUrl movie = writeMovie(other, QStringLiteral("Take.mov"));

    engine->setSaveDirectory(QUrl::fromLocalFile(other));
    EXPECT_EQ(listed(), QList<QUrl>{ movie });

    // Nothing was written to the default folder in this test, so going back to it must clear the
    // other folder's entry.
    engine->resetSaveDirectory();
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(WindowReactionsTest, SavedRecordingIsListedAndAnnouncedForFiveSeconds)
{
    makeReactions();
    ASSERT_TRUE(mirroring(QStringLiteral("Phone")));
    QSignalSpy toastChanges(reactions.get(), &WindowReactions::savedToastChanged);

    const QUrl saved = record();
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(listed(), QList<QUrl>{ saved });
    EXPECT_EQ(reactions->savedToast(), saved);
    EXPECT_TRUE(reactions->isToastVisible());

    scheduler->advance(4s);
    EXPECT_EQ(reactions->savedToast(), saved);
    // 4 s + 1 s reaches the five second limit exactly, and the toast is already gone at that
    // point.
    scheduler->advance(1s);
    EXPECT_TRUE(reactions->savedToast().isEmpty());
    EXPECT_FALSE(reactions->isToastVisible());
    // One change for the toast appearing and one for it running out; a repeated signal would raise
    // the count.
    EXPECT_EQ(toastChanges.count(), 2);
}

TEST_F(WindowReactionsTest, RecordingTwoSecondsLaterKeepsTheToastForItsOwnFiveSeconds)
{
    makeReactions();
    ASSERT_TRUE(mirroring(QStringLiteral("Phone")));
    const QUrl first = record();
    scheduler->advance(2s);
    // The scheduler and this clock are separate, so both move by two seconds to stay in step.
    clock->advance(2);
    const QUrl second = record();
    ASSERT_NE(first, second);
    EXPECT_EQ(reactions->savedToast(), second);

    // This is 2 + 3 = 5 s after the first recording but only 3 s after the second. The first
    // countdown must not clear the newer toast, which goes 2 s later, at its own 5 s.
    scheduler->advance(3s);
    EXPECT_EQ(reactions->savedToast(), second);
    scheduler->advance(2s);
    EXPECT_TRUE(reactions->savedToast().isEmpty());
}

TEST_F(WindowReactionsTest, MirroringStoppingHidesTheToastWithoutDroppingIt)
{
    makeReactions();
    ASSERT_TRUE(mirroring(QStringLiteral("Phone")));
    const QUrl saved = record();
    ASSERT_TRUE(reactions->isToastVisible());

    capture->stopMirroring();
    ASSERT_TRUE(waitUntil([&] { return !capture->isRunning(); }));
    // Visibility depends on mirroring as well as on a saved file, so the URL stays while the toast
    // is hidden.
    EXPECT_FALSE(reactions->isToastVisible());
    EXPECT_EQ(reactions->savedToast(), saved);

    capture->startMirroring(phone);
    ASSERT_TRUE(mirroring(QStringLiteral("Phone")));
    // The scheduler stood still while mirroring was restarted, so this is 3 s of the original
    // countdown. Stopping neither cancels nor restarts it: the next 2 s complete the five.
    scheduler->advance(3s);
    EXPECT_TRUE(reactions->isToastVisible());
    scheduler->advance(2s);
    EXPECT_FALSE(reactions->isToastVisible());
}

TEST_F(WindowReactionsTest, RecordingWithoutAUsableFileShowsNoToast)
{
    makeReactions();
    ASSERT_TRUE(mirroring(QStringLiteral("Phone")));
    ASSERT_TRUE(engine->start().ok());
    output().appendToFile(10);
    // Bytes have reached the file, but the output ends with an error once stopped, so the engine
    // goes back to idle without publishing a URL.
    output().setFinishesWhenStopped(true, capture::RecordingError{ QStringLiteral("The disk is full."), false });
    engine->stop();
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == recording::RecordingEngine::Phase::idle; }));
    EXPECT_TRUE(engine->lastFinishedURL().isEmpty());
    EXPECT_TRUE(reactions->savedToast().isEmpty());
    // No expiry job may be queued either, as there is no toast for it to end.
    EXPECT_EQ(scheduler->pending(), 0u);
}

} // namespace
} // namespace pixmoth::test
