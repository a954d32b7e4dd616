#include "http/MirrorServer.h"

#include "capture/CaptureManager.h"
#include "core/DiagnosticLine.h"
#include "core/MainThread.h"
#include "core/ShortTimeSlices.h"
#include "library/RecordingsLibrary.h"
#include "library/StudioLink.h"
#include "recording/RecordingEngine.h"
#include "http/Connection.h"
#include "http/PeerOwner.h"

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <pthread.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace pixmoth::http {

using asio::ip::tcp;

namespace {

void printLine(const std::string& line)
{
    core::printDiagnostic(QString::fromStdString(line));
}

// Errors that mean the listening socket itself is broken; anything else (out of descriptors,
// memory or buffers, an aborted handshake) passes, so accepting is tried again.
bool isListenerBroken(const std::error_code& error)
{
    return error == asio::error::bad_descriptor || error == asio::error::invalid_argument
        || error == asio::error::not_socket || error == asio::error::operation_not_supported
        || error == asio::error::fault;
}

// Programs the app starts (a file manager, a browser) must not inherit the service's sockets:
// a child holding the listening socket would keep the port taken after the app has gone.
void keepFromChildren(int fd)
{
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// The address family itself is missing (no IPv6 on this machine or on its loopback).
bool isFamilyUnavailable(const std::error_code& error)
{
    return error == asio::error::address_family_not_supported || error == std::errc::address_not_available;
}

} // namespace

// The service's side: listeners and the dispatch of parsed requests. Lives on the service's thread.
class MirrorServer::Service : public http::RequestSink, public std::enable_shared_from_this<Service> {
public:
    struct Listener {
        explicit Listener(asio::io_context& io)
            : acceptor(io)
            , retry(io)
        {
        }
        tcp::acceptor acceptor;
        asio::steady_timer retry;
    };

    Service(MirrorServer* server, asio::io_context& io)
        : m_server(server)
        , m_io(io)
        , m_drainCheck(io)
    {
    }

    // Opens a listener on the address; returns the error, leaving nothing open on failure.
    std::error_code listen(const tcp::endpoint& endpoint)
    {
        auto listener = std::make_unique<Listener>(m_io);
        std::error_code error;
        auto& acceptor = listener->acceptor;
        acceptor.open(endpoint.protocol(), error);
        if (!error)
            keepFromChildren(acceptor.native_handle());
        if (!error && endpoint.address().is_v6())
            acceptor.set_option(asio::ip::v6_only(true), error);
        if (!error)
            acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error)
            acceptor.bind(endpoint, error);
        if (!error)
            acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (error)
            return error;
        m_listeners.push_back(std::move(listener));
        return {};
    }

    quint16 firstPort() const
    {
        std::error_code error;
        return m_listeners.empty() ? 0 : m_listeners.front()->acceptor.local_endpoint(error).port();
    }

    void startAccepting()
    {
        for (auto& listener : m_listeners)
            accept(*listener);
    }

    void close()
    {
        std::error_code ignored;
        for (auto& listener : m_listeners) {
            listener->acceptor.close(ignored);
            listener->retry.cancel();
        }
    }

    // Stops accepting and waits for the replies under way, at most until `deadline`; then cuts
    // what is left and runs `drained`. Service's thread.
    void stop(std::chrono::steady_clock::time_point deadline, std::function<void()> drained)
    {
        close();
        m_drainDeadline = deadline;
        m_drained = std::move(drained);
        // A connection still waiting for its request has nothing under way.
        forEachConnection([](http::Connection& connection) {
            if (!connection.hasRequest())
                connection.cancel();
        });
        checkDrained();
    }

    void dispatch(const http::Request& request, const http::ConnectionPtr& connection) override
    {
        http::Job job{ http::route(request, http::routeTable), request, connection, m_server->m_jobContext.get() };
        if (!job.route.needsMainThread()) {
            if (const http::Answer answer = job.route.handler(http::ModelLinks{}, job))
                connection->sendReply(*answer);
            return;
        }
        // The job context lives on the main thread and is deleted only after this thread has
        // stopped, so a job that runs finds its server.
        MirrorServer* server = m_server;
        core::postToMainThread(
            server->m_jobContext.get(), [server, job = std::move(job)] { server->runJob(job); });
    }

private:
    void accept(Listener& listener)
    {
        listener.acceptor.async_accept(
            [weak = weak_from_this(), &listener](const std::error_code& error, tcp::socket socket) {
                const auto self = weak.lock();
                if (!self || error == asio::error::operation_aborted)
                    return;
                if (!error) {
                    keepFromChildren(socket.native_handle());
                    if (self->isOwnersConnection(socket)) {
                        const http::Connection::Timeouts timeouts{ self->m_server->m_headTimeout,
                            self->m_server->m_sendTimeout };
                        const auto connection = std::make_shared<http::Connection>(std::move(socket), weak, timeouts);
                        self->track(connection);
                        self->admit(connection);
                        connection->start();
                    }
                    self->accept(listener);
                } else if (isListenerBroken(error)) {
                    printLine("[HTTP] Failed: " + error.message());
                } else {
                    self->retryAccept(listener);
                }
            });
    }

    // Loopback is reachable by every account of the machine; the recordings and the recorder
    // are the user's alone. A connection of anyone else is closed before a byte of it is read.
    bool isOwnersConnection(tcp::socket& socket)
    {
        std::error_code error;
        const tcp::endpoint peer = socket.remote_endpoint(error);
        std::optional<uid_t> owner;
        if (!error) {
            const tcp::endpoint local = socket.local_endpoint(error);
            if (!error)
                owner = http::peerOwner(peer, local);
        }
        if (owner == m_ownerUid)
            return true;
        reportRefused(owner);
        socket.close(error);
        return false;
    }

    // One line per refused account and minute, so a client that keeps trying cannot flood the output.
    void reportRefused(const std::optional<uid_t>& owner)
    {
        const auto now = std::chrono::steady_clock::now();
        const qint64 key = owner ? qint64(*owner) : -1;
        const auto last = m_refusalsReported.find(key);
        if (last != m_refusalsReported.end() && now - last->second < refusalReportInterval)
            return;
        m_refusalsReported[key] = now;
        if (owner)
            printLine("[HTTP] Refused a connection of uid " + std::to_string(*owner) + ": only uid "
                + std::to_string(m_ownerUid) + " may use the service");
        else
            printLine("[HTTP] Refused a connection whose owner cannot be found");
    }

    void retryAccept(Listener& listener)
    {
        listener.retry.expires_after(acceptRetryDelay);
        listener.retry.async_wait([weak = weak_from_this(), &listener](const std::error_code& error) {
            if (const auto self = weak.lock(); self && !error)
                self->accept(listener);
        });
    }

    void track(const http::ConnectionPtr& connection)
    {
        // Pruned when the list has doubled, so that a flood of connections costs each one little.
        if (m_connections.size() >= m_pruneAt) {
            std::erase_if(m_connections, [](const auto& weak) { return weak.expired(); });
            m_pruneAt = std::max(minimumPruneAt, 2 * m_connections.size());
        }
        m_connections.push_back(connection);
    }

    // However many connections open and send nothing, at most maxWaitingConnections hold a
    // descriptor: the one idle the longest makes room for the newcomer.
    void admit(const http::ConnectionPtr& connection)
    {
        std::erase_if(m_waiting, [](const auto& weak) {
            const auto waiting = weak.lock();
            return !waiting || waiting->hasRequest() || !waiting->isOpen();
        });
        if (m_waiting.size() >= maxWaitingConnections) {
            const auto oldest = std::min_element(m_waiting.begin(), m_waiting.end(), [](const auto& a, const auto& b) {
                return a.lock()->lastActivity() < b.lock()->lastActivity();
            });
            oldest->lock()->cancel();
            m_waiting.erase(oldest);
        }
        m_waiting.push_back(connection);
    }

    template <typename Function> void forEachConnection(Function function)
    {
        for (const auto& weak : m_connections) {
            if (const auto connection = weak.lock())
                function(*connection);
        }
    }

    // A connection ends when its last reference goes: its reply written and the peer gone, or
    // its main-thread job answered or dropped.
    void checkDrained()
    {
        std::erase_if(m_connections, [](const auto& weak) { return weak.expired(); });
        if (!m_connections.empty() && std::chrono::steady_clock::now() < m_drainDeadline) {
            m_drainCheck.expires_after(drainCheckInterval);
            m_drainCheck.async_wait([weak = weak_from_this()](const std::error_code& error) {
                if (const auto self = weak.lock(); self && !error)
                    self->checkDrained();
            });
            return;
        }
        forEachConnection([](http::Connection& connection) { connection.cancel(); });
        if (m_drained)
            std::exchange(m_drained, nullptr)();
    }

    static constexpr std::chrono::steady_clock::duration refusalReportInterval = std::chrono::minutes(1);
    static constexpr std::chrono::steady_clock::duration drainCheckInterval = std::chrono::milliseconds(10);
    static constexpr std::size_t minimumPruneAt = 64;

    MirrorServer* m_server;
    asio::io_context& m_io;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    const uid_t m_ownerUid = ::geteuid();
    std::map<qint64, std::chrono::steady_clock::time_point> m_refusalsReported;
    std::vector<std::weak_ptr<http::Connection>> m_connections;
    std::size_t m_pruneAt = minimumPruneAt;
    // Connections still waiting for their request head.
    std::vector<std::weak_ptr<http::Connection>> m_waiting;
    asio::steady_timer m_drainCheck;
    std::chrono::steady_clock::time_point m_drainDeadline;
    std::function<void()> m_drained;
};

MirrorServer::MirrorServer(
    capture::CaptureManager* capture, recording::RecordingEngine* recorder, library::RecordingsLibrary* library, library::StudioLink* studio, quint16 port)
    : m_links{ capture, recorder, library, studio }
    , m_requestedPort(port)
    , m_jobContext(std::make_unique<QObject>())
{
}

MirrorServer::~MirrorServer()
{
    m_io.stop();
    if (m_thread.joinable())
        m_thread.join();
    if (m_service)
        m_service->close();
    // Dropping the job context drops queued jobs and waiting replies, and with them their
    // connections, while the sockets' io_context still exists.
    m_jobContext.reset();
    m_service.reset();
}

void MirrorServer::start()
{
    if (m_service)
        return;
    auto service = std::make_shared<Service>(this, m_io);
    const tcp::endpoint v4(asio::ip::address_v4::loopback(), m_requestedPort);
    if (const std::error_code error = service->listen(v4)) {
        reportListenFailure(v4, error);
        return;
    }
    const quint16 bound = service->firstPort();
    // Machines without IPv6 loopback are served over IPv4 alone. Any other failure means
    // another program may hold [::1] and answer in the app's name: say so.
    const tcp::endpoint v6(asio::ip::address_v6::loopback(), bound);
    if (const std::error_code error = service->listen(v6); error && !isFamilyUnavailable(error))
        reportListenFailure(v6, error);

    m_service = service;
    m_port = bound;
    m_service->startAccepting();
    m_work.emplace(asio::make_work_guard(m_io));
    m_thread = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "pixmoth-http");
        // Every reply starts with this thread waking up.
        core::requestShortTimeSlices();
        m_io.run();
        // The job context outlives this thread, so the main thread hears of its end.
        core::postToMainThread(m_jobContext.get(), [this] { threadEnded(); });
    });
}

void MirrorServer::stop(std::function<void()> stopped)
{
    m_stopped = std::move(stopped);
    if (!m_thread.joinable() || m_ended) {
        core::postToMainThread(m_jobContext.get(), [this] { threadEnded(); });
        return;
    }
    if (m_stopping)
        return;
    m_stopping = true;
    asio::post(m_io, [this, service = m_service, deadline = std::chrono::steady_clock::now() + m_stopTimeout] {
        // Once the last reply is done nothing keeps the loop running, and the thread ends.
        service->stop(deadline, [this] { m_work.reset(); });
    });
}

void MirrorServer::threadEnded()
{
    if (m_thread.joinable())
        m_thread.join();
    m_ended = true;
    m_port = 0;
    // Replies still waiting for the engine can no longer be sent; late jobs are dropped.
    qDeleteAll(m_jobContext->children());
    if (m_stopped)
        std::exchange(m_stopped, nullptr)();
}

void MirrorServer::reportListenFailure(const asio::ip::tcp::endpoint& endpoint, const std::error_code& error)
{
    std::ostringstream address;
    address << endpoint;
    printLine("[HTTP] Cannot listen on " + std::to_string(endpoint.port()) + ": " + error.message() + " ("
        + address.str() + ")");
    if (m_links.studio) {
        m_links.studio->setServiceProblem(
            QStringLiteral("Pixmoth Studio may not reach the app: it cannot listen on %1 (%2).")
                .arg(QString::fromStdString(address.str()), QString::fromStdString(error.message())));
    }
}

void MirrorServer::runJob(const http::Job& job)
{
    if (m_ended)
        return;
    if (const http::Answer answer = job.route.handler(m_links, job))
        job.connection->postReply(*answer);
}

} // namespace pixmoth::http
