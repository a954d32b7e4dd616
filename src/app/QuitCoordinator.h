#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QGuiApplication;
class QQmlEngine;

namespace pixmoth {
class RecordingEngine;
}

namespace pixmoth::app {

// Quits without losing a recording: one in progress (or finishing) is finished first, and
// replies queued for the studio meanwhile get a moment to leave before the event loop ends.
class QuitCoordinator : public QObject {
    Q_OBJECT

public:
    // How long queued replies get to be written after the last recording finished.
    static constexpr int replyGraceMs = 300;
    // Longest wait for a recording to finish before quitting anyway; with the output's own bound
    // on a finish, a quit takes at most a few seconds. A normal finish takes well under one.
    static constexpr int defaultFinishTimeoutMs = 3500;

    // `quit` ends the event loop (QCoreApplication::quit in the application).
    QuitCoordinator(RecordingEngine* engine, std::function<void()> quit, int finishTimeoutMs = defaultFinishTimeoutMs,
        QObject* parent = nullptr);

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
    void quitAfterGrace();

    QPointer<RecordingEngine> m_engine;
    std::function<void()> m_quit;
    int m_finishTimeoutMs;
    bool m_quitting = false;
    bool m_leaving = false;
};

} // namespace pixmoth::app
