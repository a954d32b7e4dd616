#pragma once

#include "core/JobScheduler.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QGuiApplication;
class QQmlEngine;

namespace pixmoth {
namespace http {
class MirrorServer;
}
namespace recording {
class RecordingEngine;
}
} // namespace pixmoth

namespace pixmoth::app {

// Quits without losing a recording: one in progress (or finishing) is finished first, then the
// service stops in order, so the replies the studio is waiting for (a stop above all) leave
// before the event loop ends.
class QuitCoordinator : public QObject {
    Q_OBJECT

public:
    // Longest wait for a recording to finish before quitting anyway; with the output's own bound
    // on a finish, a quit takes at most a few seconds. A normal finish takes well under one.
    static constexpr int defaultFinishTimeoutMs = 3500;

    // `quit` ends the event loop (QCoreApplication::quit in the application). Without a server
    // the quit follows the recording's finish at once.
    QuitCoordinator(recording::RecordingEngine* engine, http::MirrorServer* server, std::function<void()> quit,
        int finishTimeoutMs = defaultFinishTimeoutMs,
        std::shared_ptr<core::JobScheduler> scheduler = core::mainThreadScheduler(), QObject* parent = nullptr);

    bool isQuitting() const { return m_quitting; }

    // Qt.quit() from the views (the menu's Quit) asks here instead of ending the application.
    // Call after the engine's first load: that is when an application engine wires Qt.quit()
    // to QCoreApplication::quit itself.
    void takeOverQuit(QQmlEngine& engine);
    // Closing the last window asks here instead of ending the application.
    void takeOverLastWindowClosed(QGuiApplication& application);

public Q_SLOTS:
    // Menu Quit, the last window closed, SIGTERM or SIGINT. Later requests join the first.
    void requestQuit();

private:
    void stopServiceThenQuit();

    QPointer<recording::RecordingEngine> m_engine;
    http::MirrorServer* m_server;
    std::function<void()> m_quit;
    int m_finishTimeoutMs;
    std::shared_ptr<core::JobScheduler> m_scheduler;
    bool m_quitting = false;
    bool m_leaving = false;
};

} // namespace pixmoth::app
