#pragma once

#include "server/Endpoints.h"

#include <asio.hpp>
#include <chrono>
#include <memory>
#include <thread>

namespace pixmoth {

// The loopback HTTP service for the companion studio. Listens on 127.0.0.1 and [::1]; its
// own thread is the serial queue on which every connection runs. Created on the main thread.
class MirrorServer {
public:
    static constexpr quint16 defaultPort = 7777;
    static constexpr const char* queueLabel = "app.pixmoth.mirror.http";
    static constexpr std::chrono::steady_clock::duration defaultHeadTimeout = std::chrono::seconds(60);
    static constexpr std::chrono::steady_clock::duration defaultSendTimeout = std::chrono::seconds(60);
    static constexpr std::chrono::steady_clock::duration acceptRetryDelay = std::chrono::milliseconds(100);

    MirrorServer(CaptureManager* capture, RecordingEngine* recorder, RecordingsLibrary* library, StudioLink* studio,
        quint16 port = defaultPort);
    ~MirrorServer();
    MirrorServer(const MirrorServer&) = delete;
    MirrorServer& operator=(const MirrorServer&) = delete;

    // Before start(): how long a connection may take to send its request head.
    void setHeadTimeout(std::chrono::steady_clock::duration timeout) { m_headTimeout = timeout; }
    // Before start(): how long a reply may make no progress because its peer reads nothing.
    void setSendTimeout(std::chrono::steady_clock::duration timeout) { m_sendTimeout = timeout; }

    // Binds and begins accepting; returns at once. A failure to listen on an address prints one
    // line and is shown as the studio's problem; without IPv4 loopback the service is off.
    void start();

    bool isListening() const { return m_port != 0; }
    // The bound port (useful when constructed with port 0); 0 while not listening.
    quint16 port() const { return m_port; }

    const http::ModelLinks& links() const { return m_links; }

private:
    class Service;

    void runJob(const http::Job& job);
    void reportListenFailure(const asio::ip::tcp::endpoint& endpoint, const std::error_code& error);

    http::ModelLinks m_links;
    quint16 m_requestedPort;
    quint16 m_port = 0;
    std::chrono::steady_clock::duration m_headTimeout = defaultHeadTimeout;
    std::chrono::steady_clock::duration m_sendTimeout = defaultSendTimeout;
    asio::io_context m_io{ 1 };
    std::shared_ptr<Service> m_service;
    std::unique_ptr<QObject> m_jobContext;
    std::thread m_thread;
};

} // namespace pixmoth
