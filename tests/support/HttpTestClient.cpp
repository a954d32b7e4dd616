/*
 * Talks to an HTTP server over bare TCP sockets and splits the answer into status, headers and
 * body. A RawClient is used in the order connect, send, readReply, all on one descriptor that its
 * destructor closes; readReply gathers bytes until the stream ends or time runs out and hands them
 * to parseReply. exchange runs that sequence through runOffMainThread, so a server that needs the
 * main thread's event loop can still answer.
 */
#include "support/HttpTestClient.h"

#include "support/TestSupport.h"

#include <QList>
#include <arpa/inet.h>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pixmoth::test {

std::optional<QString> HttpReply::header(const QString& name) const
{
    // parseReply stores the names lower-cased, so lowering the asked name makes the lookup ignore
    // case.
    const auto it = headers.constFind(name.toLower());
    if (it == headers.constEnd())
        return std::nullopt;
    return it.value();
}

HttpReply parseReply(const QByteArray& raw, bool closed)
{
    HttpReply reply;
    reply.raw = raw;
    reply.closed = closed;
    // Without the blank line that ends the head, only raw and closed are filled in and status
    // stays 0.
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    reply.head = raw.left(end + 4);
    reply.body = raw.mid(end + 4);
    const QList<QByteArray> lines = raw.left(end).split('\n');
    // "HTTP/1.1 404 Not Found" splits into four words, and the second gives status 404.
    const QList<QByteArray> statusWords = lines.constFirst().trimmed().split(' ');
    if (statusWords.size() >= 2)
        reply.status = statusWords[1].toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Splits at the first colon, so "Host: a:80" keeps "a:80" as its value. A line without a
        // name is skipped, and a repeated header keeps its last value.
        if (colon > 0)
            reply.headers.insert(
                QString::fromUtf8(line.left(colon)).toLower(), QString::fromUtf8(line.mid(colon + 1).trimmed()));
    }
    return reply;
}

RawClient::~RawClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RawClient::connect(quint16 port, const char* address)
{
    sockaddr_storage storage = {};
    socklen_t length = 0;
    int family = AF_INET;
    if (auto* v4 = reinterpret_cast<sockaddr_in*>(&storage); ::inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        if (::inet_pton(AF_INET6, address, &v6->sin6_addr) != 1)
            return false;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
        family = AF_INET6;
    }
    m_fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&storage), length) == 0;
}

bool RawClient::send(const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write
        // to a closed connection into an error return instead of a SIGPIPE that would end the test
        // program.
        const ssize_t n = ::send(m_fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

void RawClient::shutdownWrite()
{
    ::shutdown(m_fd, SHUT_WR);
}

HttpReply RawClient::readReply(std::chrono::milliseconds timeout)
{
    QByteArray raw;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[65536];
    for (;;) {
        // Measured against a fixed deadline, so a server that trickles bytes cannot stretch the
        // wait.
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return parseReply(raw, false);
        pollfd p{ m_fd, POLLIN, 0 };
        if (::poll(&p, 1, int(left.count())) <= 0)
            continue;
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return parseReply(raw, true); // end of stream or reset: the server is done
        raw.append(buffer, n);
    }
}

bool RawClient::isIdle(std::chrono::milliseconds wait)
{
    pollfd p{ m_fd, POLLIN, 0 };
    return ::poll(&p, 1, int(wait.count())) == 0;
}

void runOffMainThread(const std::function<void()>& job, std::chrono::milliseconds timeout)
{
    auto done = std::async(std::launch::async, job);
    waitUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, timeout);
    // get() passes on an exception from the job, and it blocks until the job ends even when
    // waitUntil gave up first.
    done.get();
}

HttpReply exchange(quint16 port, const QByteArray& request, const char* address)
{
    // Stays a default reply, with status 0 and closed false, when connecting or sending fails.
    HttpReply reply;
    runOffMainThread([&] {
        RawClient client;
        if (!client.connect(port, address) || !client.send(request))
            return;
        reply = client.readReply();
    });
    return reply;
}

QByteArray requestBytes(const QByteArray& method, const QByteArray& path, const QByteArray& headerLines)
{
    return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headerLines + "\r\n";
}

} // namespace pixmoth::test
