#include "app/QuitCoordinator.h"

#include "http/MirrorServer.h"
#include "recording/RecordingEngine.h"

#include <QGuiApplication>
#include <QQmlEngine>

namespace pixmoth::app {

QuitCoordinator::QuitCoordinator(recording::RecordingEngine* engine, http::MirrorServer* server,
    std::function<void()> quit, int finishTimeoutMs, std::shared_ptr<core::JobScheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_server(server)
    , m_quit(std::move(quit))
    , m_finishTimeoutMs(finishTimeoutMs)
    , m_scheduler(std::move(scheduler))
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

    if (!m_engine || m_engine->phase() == recording::RecordingEngine::Phase::idle) {
        stopServiceThenQuit();
        return;
    }
    // A movie output that never reports its end must not keep the process alive.
    m_scheduler->schedule(std::chrono::milliseconds(m_finishTimeoutMs), this, [this] { stopServiceThenQuit(); });
    QPointer<QuitCoordinator> self(this);
    m_engine->stop([self](std::optional<QUrl>) {
        if (self)
            self->stopServiceThenQuit();
    });
}

void QuitCoordinator::stopServiceThenQuit()
{
    if (m_leaving)
        return;
    m_leaving = true;
    if (!m_server) {
        m_scheduler->schedule(std::chrono::milliseconds(0), this, [this] { m_quit(); });
        return;
    }
    // The engine's stop waiters have queued their replies by now; the server's stop lets them
    // (and any other reply under way) leave, within its own bound.
    m_server->stop([self = QPointer<QuitCoordinator>(this)] {
        if (self)
            self->m_quit();
    });
}

} // namespace pixmoth::app
