/*
 * Listens to the recorder's last finished URL and turns each change into at most one desktop
 * notification, sent as an asynchronous Notify call. The id in the reply ties later ActionInvoked
 * and NotificationClosed signals to the file on show, and is handed back with the next call so
 * that it replaces the old notice. Only one call is in flight at a time: `m_waiting` guards it,
 * and `m_next` holds the newest notice that arrived meanwhile.
 */
#include "ui/SavedNotification.h"

#include "recording/RecordingEngine.h"
#include "ui/ViewText.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <utility>

namespace pixmoth::ui {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

// The recorder's current URL is taken as already seen, so a file finished before this object
// existed is not announced.
SavedNotification::SavedNotification(recording::RecordingEngine& recorder, QWindow& window,
    std::shared_ptr<DesktopBackend> desktop, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_recorder(&recorder)
    , m_window(&window)
    , m_desktop(std::move(desktop))
    , m_bus(std::move(bus))
    , m_lastFinished(recorder.lastFinishedURL())
{
    connect(&recorder, &recording::RecordingEngine::lastFinishedURLChanged, this, &SavedNotification::recordingSaved);
    if (m_bus.isConnected()) {
        // The slots are matched by signature string, so their parameter types must agree with the
        // signal's D-Bus arguments.
        m_bus.connect(
            service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
        m_bus.connect(
            service, path, interface, QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
    }
}

void SavedNotification::recordingSaved()
{
    const QUrl url = m_recorder->lastFinishedURL();
    const bool changed = url != m_lastFinished;
    // Remembered before the checks below, so a recording saved while the window shows counts as
    // handled and is not announced once the window is hidden.
    m_lastFinished = url;
    if (!changed || url.isEmpty() || !m_window || !m_bus.isConnected())
        return;
    const QWindow::Visibility visibility = m_window->visibility();
    if (visibility != QWindow::Hidden && visibility != QWindow::Minimized)
        return;

    // The facts are put into words now, because a waiting notice may be sent after the recorder
    // has moved on to other values.
    Notice notice{ url, ViewText().savedToastFacts(m_recorder->duration(), m_recorder->fileSize()) };
    // A newer recording replaces the notice of an older one rather than piling up: it waits
    // for the older one's id.
    if (m_waiting) {
        // Only the newest is kept: if B and then C finish while A is in flight, C overwrites B and
        // B is never sent.
        m_next = std::move(notice);
        return;
    }
    send(notice);
}

void SavedNotification::send(const Notice& notice)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QString body = QFileInfo(notice.url.fileName()).completeBaseName() + QLatin1Char('\n') + notice.facts;
    const QStringList actions{ QStringLiteral("default"), QString(), QString::fromLatin1(revealAction),
        QCoreApplication::translate("SavedToast", "Show in Folder") };
    const QVariantMap hints{ { QStringLiteral("desktop-entry"), QStringLiteral("app.pixmoth.Mirror") },
        { QStringLiteral("category"), QStringLiteral("transfer.complete") } };
    // Arguments go in the order and with the exact integer types Notify expects. An `m_id` of 0
    // asks for a new notification, any other value replaces that one, and -1 leaves the expiry to
    // the desktop.
    call << QStringLiteral("Pixmoth Mirror") << m_id << QStringLiteral("app.pixmoth.Mirror")
         << QCoreApplication::translate("SavedNotification", "Recording saved") << body << actions << hints
         << qint32(-1);
    m_waiting = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The URL is captured by value, as `notice` may be gone when the reply comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, url = notice.url] {
        watcher->deleteLater();
        m_waiting = false;
        // On an error the previous id and file stay in place, yet the wait still ends and a queued
        // notice goes out.
        if (const QDBusPendingReply<uint> reply = *watcher; !reply.isError()) {
            m_id = reply.value();
            m_url = url;
        }
        if (m_next) {
            // `m_next` is emptied before sending, so the same notice cannot go out twice.
            const Notice next = *std::exchange(m_next, std::nullopt);
            send(next);
        }
    });
}

void SavedNotification::actionInvoked(uint id, const QString& action)
{
    // The signal can concern another program's notification, and 0 means that none of ours is on
    // show.
    if (id == 0 || id != m_id)
        return;
    if (action == QLatin1String(revealAction))
        m_desktop->reveal(m_url);
    else if (action == QLatin1String("default"))
        Q_EMIT windowRequested();
}

void SavedNotification::notificationClosed(uint id, uint)
{
    if (id != 0 && id == m_id) {
        // With the id back at 0, the next Notify opens a fresh notification instead of replacing a
        // closed one.
        m_id = 0;
        m_url.clear();
    }
}

} // namespace pixmoth::ui
