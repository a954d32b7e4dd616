#include "support/RecordingTest.h"
#include "support/PrivateSessionBus.h"
#include "ui/SavedNotification.h"
#include "ui/ViewHarness.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QWindow>
#include <gtest/gtest.h>

namespace pixmoth::test {

// The desktop's notification service on the test's bus: it notes each notice and can be told
// that the user clicked one of its actions.
class NotificationsStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One received Notify call. The id asked to be replaced is kept beside the id given back, so a
    // test can link a notice to the one before it.
    struct Notice {
        uint id;
        uint replaces;
        QString summary;
        QString body;
        QStringList actions;
    };
    std::vector<Notice> notices;

public Q_SLOTS:
    // The unnamed parameters have to stay, since the D-Bus signature is built from the slot's
    // parameter list.
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary, const QString& body,
        const QStringList& actions, const QVariantMap&, int)
    {
        // A replacing call keeps the old id but still adds an entry, so notices counts calls and
        // not notices on screen. With one entry noted, a call replacing 1 returns 1 again, while
        // one replacing 0 would get 2.
        const uint id = replaces != 0 ? replaces : uint(notices.size() + 1);
        notices.push_back({ id, replaces, summary, body, actions });
        return id;
    }
    QStringList GetCapabilities() { return { QStringLiteral("actions"), QStringLiteral("body") }; }
};

namespace {

class SavedNotificationTest : public RecordingTest {
protected:
    void SetUp() override
    {
        // Without a bus the tests are skipped, not failed. TearDown still runs then, with a null
        // notifier.
        if (!bus.start())
            GTEST_SKIP() << bus.error().toStdString();
        service = bus.connect(QStringLiteral("notifications"));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
        // ExportAllSlots is what makes Notify and GetCapabilities callable from the bus.
        ASSERT_TRUE(service.registerObject(
            QStringLiteral("/org/freedesktop/Notifications"), &notifications, QDBusConnection::ExportAllSlots));
        mirror();
        window.resize(400, 300);
        notifier = std::make_unique<ui::SavedNotification>(
            *engine, window, desktop, bus.connect(QStringLiteral("app")));
    }

    void TearDown() override
    {
        // The notifier was built on the engine, so it goes before the base fixture's own teardown.
        notifier.reset();
        RecordingTest::TearDown();
    }

    QUrl saveRecording()
    {
        // EXPECT rather than ASSERT, because ASSERT macros return nothing and this function
        // returns a URL.
        const QUrl saved = recordTake(4096);
        EXPECT_FALSE(saved.isEmpty());
        // File names count seconds: the next recording gets its own.
        clock->advance(2);
        return saved;
    }

    // Plays the user's click: the service's connection sends the signal with the notice's id first
    // and the action's key second.
    void invoke(uint id, const QString& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        signal << id << action;
        ASSERT_TRUE(service.send(signal));
    }

    PrivateSessionBus bus;
    // QDBusConnection has no default constructor, so this placeholder holds the spot until SetUp
    // assigns the real connection.
    QDBusConnection service{ QString() };
    NotificationsStandIn notifications;
    QWindow window;
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    std::unique_ptr<ui::SavedNotification> notifier;
};

TEST_F(SavedNotificationTest, AShownWindowShowsTheToastInstead)
{
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.visibility() == QWindow::Windowed; }));
    saveRecording();
    // A later notice would arrive after this one: wait for a hidden window's to be sure.
    window.hide();
    saveRecording();
    ASSERT_TRUE(waitUntil([&] { return !notifications.notices.empty(); }));
    // Two recordings were saved, so a single notice can only belong to the second.
    EXPECT_EQ(notifications.notices.size(), 1u);
}

TEST_F(SavedNotificationTest, AHiddenOrMinimizedWindowGetsANoticeWhoseActionRevealsTheFile)
{
    const std::pair<const char*, std::function<void()>> states[] = {
        { "hidden", [&] { window.hide(); } },
        { "minimized", [&] { window.showMinimized(); } },
    };
    for (const auto& [label, enter] : states) {
        SCOPED_TRACE(label);
        // Emptied on each pass, so that the waits below answer to this state's recording and not
        // to the previous one.
        notifications.notices.clear();
        desktop->calls.clear();
        enter();
        const QUrl file = saveRecording();
        ASSERT_TRUE(waitUntil([&] { return !notifications.notices.empty(); }));
        const auto notice = notifications.notices.back();
        EXPECT_EQ(notice.summary, QStringLiteral("Recording saved"));
        // Dropping four characters removes ".mp4", and the newline proves that the bare name fills
        // the whole first line.
        EXPECT_TRUE(notice.body.startsWith(file.fileName().chopped(4) + u'\n')) << notice.body.toStdString();
        // The list alternates keys and labels: "default", the click on the notice itself, has an
        // empty label.
        EXPECT_EQ(notice.actions,
            (QStringList{ QStringLiteral("default"), QString(), QStringLiteral("reveal"), QStringLiteral("Show in Folder") }));

        // Another program's notice with the same action changes nothing.
        invoke(notice.id + 100, QStringLiteral("reveal"));
        // Sent after the foreign signal on the same connection, so it arrives second. A reaction
        // to the foreign id would therefore already stand in the list compared below.
        invoke(notice.id, QStringLiteral("reveal"));
        ASSERT_TRUE(waitUntil([&] { return !desktop->calls.empty(); }));
        EXPECT_EQ(desktop->calls, (std::vector<RecordingDesktop::Call>{ { QStringLiteral("reveal"), file } }));
    }
}

TEST_F(SavedNotificationTest, ANewerRecordingReplacesTheNoticeAndClickingItAsksForTheWindow)
{
    window.hide();
    saveRecording();
    ASSERT_TRUE(waitUntil([&] { return notifications.notices.size() == 1; }));
    const QUrl second = saveRecording();
    ASSERT_TRUE(waitUntil([&] { return notifications.notices.size() == 2; }));
    EXPECT_EQ(notifications.notices[1].replaces, notifications.notices[0].id);

    bool asked = false;
    QObject::connect(notifier.get(), &ui::SavedNotification::windowRequested, [&] { asked = true; });
    invoke(notifications.notices[1].id, QStringLiteral("default"));
    EXPECT_TRUE(waitUntil([&] { return asked; }));
    invoke(notifications.notices[1].id, QStringLiteral("reveal"));
    ASSERT_TRUE(waitUntil([&] { return !desktop->calls.empty(); }));
    // The notice that took over must reveal the newer file, not the one it was first posted for.
    EXPECT_EQ(desktop->calls.back().url, second);
}

} // namespace
} // namespace pixmoth::test

#include "SavedNotificationTest.moc"
