#pragma once

#include "http/Endpoints.h"
#include "http/ServicePort.h"

#include <asio.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace pixmoth::http {

// The loopback HTTP service for the companion studio. Listens on 127.0.0.1 and [::1]; its
// own thread is the serial queue on which every connection runs. Created on the main thread.
class MirrorServer {
public:
    static constexpr const char* queueLabel = "app.pixmoth.mirror.http";
    static constexpr std::chrono::steady_clock::duration defaultHeadTimeout = std::chrono::seconds(60);
    static constexpr std::chrono::steady_clock::duration defaultSendTimeout = std::chrono::seconds(60);
    static constexpr std::chrono::steady_clock::duration acceptRetryDelay = std::chrono::milliseconds(100);
    static constexpr std::chrono::steady_clock::duration defaultStopTimeout = std::chrono::seconds(1);
    // Connections that have not sent their request head yet, at most; the longest idle goes first.
    static constexpr std::size_t maxWaitingConnections = 256;

    MirrorServer(capture::CaptureManager* capture, recording::RecordingEngine* recorder, library::RecordingsLibrary* library, library::StudioLink* studio,
        quint16 port = servicePort);
    // Closes every connection at once; stop() first lets the replies under way finish.
    ~MirrorServer();
    MirrorServer(const MirrorServer&) = delete;
    MirrorServer& operator=(const MirrorServer&) = delete;

    // Before start(): how long a connection may take to send its request head.
    void setHeadTimeout(std::chrono::steady_clock::duration timeout) { m_headTimeout = timeout; }
    // Before start(): how long a reply may make no progress because its peer reads nothing.
    void setSendTimeout(std::chrono::steady_clock::duration timeout) { m_sendTimeout = timeout; }

    // Before stop(): how long replies under way may take to finish once a stop has begun.
    void setStopTimeout(std::chrono::steady_clock::duration timeout) { m_stopTimeout = timeout; }

    // Binds and begins accepting; returns at once. A failure to listen on an address prints one
    // line and is shown as the studio's problem; without IPv4 loopback the service is off.
    void start();

    bool isListening() const { return m_port != 0; }
    // The bound port (useful when constructed with port 0); 0 while not listening.
    quint16 port() const { return m_port; }

    const http::ModelLinks& links() const { return m_links; }

    // An orderly end: closes the listeners and connections still waiting for their request,
    // lets the replies under way finish (at most the stop timeout, then they are cut), and
    // ends the service's thread. `stopped` then runs on the main thread, never before stop()
    // returns. Main thread only; a second call replaces the first one's `stopped`.
    void stop(std::function<void()> stopped);

private:
    class Service;

    void runJob(const http::Job& job);
    void threadEnded();
    void reportListenFailure(const asio::ip::tcp::endpoint& endpoint, const std::error_code& error);

    http::ModelLinks m_links;
    quint16 m_requestedPort;
    quint16 m_port = 0;
    std::chrono::steady_clock::duration m_headTimeout = defaultHeadTimeout;
    std::chrono::steady_clock::duration m_sendTimeout = defaultSendTimeout;
    std::chrono::steady_clock::duration m_stopTimeout = defaultStopTimeout;
    asio::io_context m_io{ 1 };
    // Keeps the thread running while idle; let go on the service's thread when a stop has drained.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    std::function<void()> m_stopped;
    bool m_stopping = false;
    bool m_ended = false; // the thread has ended and the main thread knows
    std::shared_ptr<Service> m_service;
    std::unique_ptr<QObject> m_jobContext;
    std::thread m_thread;
};

} // namespace pixmoth::http
