#include "app/QuitCoordinator.h"

#include "recording/RecordingEngine.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QTimer>

namespace pixmoth::app {

QuitCoordinator::QuitCoordinator(
    RecordingEngine* engine, std::function<void()> quit, int finishTimeoutMs, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_quit(std::move(quit))
    , m_finishTimeoutMs(finishTimeoutMs)
{
}

void QuitCoordinator::takeOverQuit(QQmlEngine& engine)
{
    disconnect(&engine, &QQmlEngine::quit, nullptr, nullptr);
    connect(&engine, &QQmlEngine::quit, this, &QuitCoordinator::requestQuit);
}

void QuitCoordinator::takeOverLastWindowClosed(QGuiApplication& application)
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(&application, &QGuiApplication::lastWindowClosed, this, &QuitCoordinator::requestQuit);
}

void QuitCoordinator::requestQuit()
{
    if (m_quitting)
        return;
    m_quitting = true;

    if (!m_engine || m_engine->phase() == RecordingEngine::Phase::idle) {
        quitAfterGrace();
        return;
    }
    // A movie output that never reports its end must not keep the process alive.
    QTimer::singleShot(m_finishTimeoutMs, this, [this] { quitAfterGrace(); });
    QPointer<QuitCoordinator> self(this);
    m_engine->stop([self](std::optional<QUrl>) {
        if (self)
            self->quitAfterGrace();
    });
}

void QuitCoordinator::quitAfterGrace()
{
    if (m_leaving)
        return;
    m_leaving = true;
    // Replies answered from the engine's stop waiters are written on the service's own thread.
    QTimer::singleShot(replyGraceMs, this, [this] { m_quit(); });
}

} // namespace pixmoth::app
