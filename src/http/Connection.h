#pragma once

#include "http/Request.h"
#include "http/Response.h"

#include <QByteArray>
#include <QJsonValue>
#include <asio.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pixmoth::http {

class Connection;
using ConnectionPtr = std::shared_ptr<Connection>;

// Receives every request whose head a connection has read. Connections hold it weakly.
class RequestSink {
public:
    virtual ~RequestSink() = default;
    virtual void dispatch(const Request& request, const ConnectionPtr& connection) = 0;
};

// One accepted connection: reads until a request head parses, then carries one reply.
// Everything but post() and postReply() runs on the service's thread.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    static constexpr std::size_t readSize = 65536;
    static constexpr qsizetype maxRequestBytes = 65536;
    // After the reply, how long and how much of what the peer still sends is read and dropped.
    static constexpr std::chrono::steady_clock::duration lingerTimeout = std::chrono::seconds(2);
    static constexpr qsizetype lingerBytes = 1048576;

    using SendCompletion = std::function<void(const std::error_code&)>;
    using FileSendCompletion = std::function<void(const std::error_code&, qint64 sent)>;

    struct Timeouts {
        // How long the peer may take to send its request head.
        std::chrono::steady_clock::duration head;
        // How long one send may make no progress (the peer reads nothing) before the reply is given up.
        std::chrono::steady_clock::duration send;
    };

    Connection(asio::ip::tcp::socket socket, std::weak_ptr<RequestSink> sink, Timeouts timeouts);

    void start();
    // Whether its request head has arrived (so a reply is under way); service's thread.
    bool hasRequest() const { return m_dispatched; }
    bool isOpen() const { return m_socket.is_open(); }
    // When the peer last sent something, or connected; service's thread.
    std::chrono::steady_clock::time_point lastActivity() const { return m_lastActivity; }

    // One send of bytes that stay alive until the completion runs.
    void send(asio::const_buffer bytes, SendCompletion completion);
    // One step of a file body straight from the file (no copy through memory): up to `count`
    // bytes from `offset`; 0 sent means the file ended early.
    void sendFile(int fd, qint64 offset, qint64 count, FileSendCompletion completion);
    // One complete reply, then finish (or cancel if the send failed).
    void sendReply(QByteArray bytes);
    // Ends the outgoing stream after everything sent so far, then closes once the peer has
    // finished too (or after a short wait).
    void finish();
    // Closes at once.
    void cancel();

    // Runs a job on the service's thread; safe from any thread.
    void post(std::function<void()> job);
    // sendReply() from any thread.
    void postReply(QByteArray bytes);

private:
    void readNext();
    void readAvailable();
    void onRead(const std::error_code& error);
    void drain(qsizetype dropped);
    void armSendDeadline();
    void sendFileWhenWritable(int fd, qint64 offset, qint64 count, FileSendCompletion completion);

    asio::ip::tcp::socket m_socket;
    const asio::any_io_executor m_executor; // read from other threads by post()
    std::weak_ptr<RequestSink> m_sink;
    asio::steady_timer m_timer; // the head's deadline, then each send's, then the linger's
    Timeouts m_timeouts;
    // Grows only with what the peer sent: a connection that sends nothing holds no buffer.
    QByteArray m_buffer;
    std::chrono::steady_clock::time_point m_lastActivity;
    bool m_headEnded = false; // the bytes hold an empty line
    bool m_headPending = false; // ... that has not been parsed yet
    bool m_dispatched = false;
};

// Frames a JSON value as the complete reply and sends it; safe from any thread.
void sendJSON(
    const ConnectionPtr& connection, Status status, const std::optional<QString>& origin, const QJsonValue& value);

} // namespace pixmoth::http
