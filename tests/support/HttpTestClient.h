#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace pixmoth::test {

// A reply as the peer saw it.
struct HttpReply {
    QByteArray raw; // every byte received until the server closed
    QByteArray head;
    QByteArray body;
    int status = 0;
    QHash<QString, QString> headers; // lower-cased names
    bool closed = false; // the server ended the connection (rather than the wait)

    std::optional<QString> header(const QString& name) const;
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

HttpReply parseReply(const QByteArray& raw, bool closed);

// A blocking TCP client socket for tests; use it off the main thread (see runOffMainThread).
class RawClient {
public:
    RawClient() = default;
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connect(quint16 port, const char* address = "127.0.0.1");
    bool send(const QByteArray& bytes);
    void shutdownWrite();
    // Reads until the server closes or the timeout passes.
    HttpReply readReply(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Whether the server has neither sent anything nor closed, after a wait of `wait`.
    bool isIdle(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// Runs a blocking job on a worker thread while the main thread's event loop keeps running
// (main-thread jobs of the server need it).
void runOffMainThread(const std::function<void()>& job, std::chrono::milliseconds timeout = std::chrono::seconds(60));

// One whole exchange: connect, send the bytes, read until the server closes.
HttpReply exchange(quint16 port, const QByteArray& request, const char* address = "127.0.0.1");

// "GET path" with optional extra header lines (each ending in CRLF).
QByteArray requestBytes(const QByteArray& method, const QByteArray& path, const QByteArray& headerLines = {});

} // namespace pixmoth::test
