#pragma once

#include "ui/DesktopBackend.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWindow>
#include <memory>
#include <optional>

namespace pixmoth::recording {
class RecordingEngine;
}

namespace pixmoth::ui {

// Tells the desktop (org.freedesktop.Notifications) about a recording saved while the window
// is hidden or minimized, where the toast would go unseen. The notification's "Show in Folder"
// reveals the file; clicking the notification itself asks for the window.
class SavedNotification : public QObject {
    Q_OBJECT

public:
    static constexpr const char* revealAction = "reveal";

    SavedNotification(recording::RecordingEngine& recorder, QWindow& window, std::shared_ptr<DesktopBackend> desktop,
        QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

Q_SIGNALS:
    void windowRequested();

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    struct Notice {
        QUrl url;
        QString facts;
    };

    void recordingSaved();
    void send(const Notice& notice);

    QPointer<recording::RecordingEngine> m_recorder;
    QPointer<QWindow> m_window;
    std::shared_ptr<DesktopBackend> m_desktop;
    QDBusConnection m_bus;
    QUrl m_lastFinished;
    // The notification on show and the file it names; 0 while none is.
    uint m_id = 0;
    QUrl m_url;
    // A notice is on its way to the desktop; the next one waits for its id.
    bool m_waiting = false;
    std::optional<Notice> m_next;
};

} // namespace pixmoth::ui
