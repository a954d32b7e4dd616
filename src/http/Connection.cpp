#include "http/Connection.h"

#include "http/Response.h"

#include <algorithm>
#include <cerrno>
#include <sys/sendfile.h>

namespace pixmoth::http {

Connection::Connection(asio::ip::tcp::socket socket, std::weak_ptr<RequestSink> sink, Timeouts timeouts)
    : m_socket(std::move(socket))
    , m_executor(m_socket.get_executor())
    , m_sink(std::move(sink))
    , m_timer(m_socket.get_executor())
    , m_timeouts(timeouts)
{
}

void Connection::start()
{
    m_lastActivity = std::chrono::steady_clock::now();
    std::error_code ignored;
    // Reads only take what is there; a wake-up without data must not block the service's thread.
    m_socket.non_blocking(true, ignored);
    // A peer that never completes its head would otherwise hold a descriptor for ever.
    m_timer.expires_after(m_timeouts.head);
    m_timer.async_wait([weak = weak_from_this()](const std::error_code& error) {
        const auto self = weak.lock();
        if (!error && self && !self->m_dispatched)
            self->cancel();
    });
    readNext();
}

void Connection::readNext()
{
    // No buffer is set aside before the peer sends: thousands of silent connections cost no memory.
    m_socket.async_wait(asio::socket_base::wait_read, [self = shared_from_this()](const std::error_code& error) {
        if (error)
            self->onRead(error);
        else
            self->readAvailable();
    });
}

void Connection::readAvailable()
{
    std::error_code error;
    const std::size_t available = std::clamp<std::size_t>(m_socket.available(error), 1, readSize);
    const qsizetype used = m_buffer.size();
    m_buffer.resize(used + qsizetype(available));
    const std::size_t count = m_socket.read_some(asio::buffer(m_buffer.data() + used, available), error);
    m_buffer.resize(used + qsizetype(count));
    if (error == asio::error::would_block || error == asio::error::try_again) {
        readNext();
        return;
    }
    if (count > 0) {
        m_lastActivity = std::chrono::steady_clock::now();
        // Only the bytes up to the first empty line decide; a head that did not parse never will,
        // and a peer sending a byte at a time costs one look at the new bytes each.
        if (!m_headEnded) {
            m_headEnded = m_buffer.indexOf("\r\n\r\n", std::max<qsizetype>(0, used - 3)) >= 0;
            m_headPending = m_headEnded;
        }
    }
    onRead(error);
}

void Connection::onRead(const std::error_code& error)
{
    const auto sink = m_sink.lock();
    if (!sink)
        return;
    std::optional<Request> request;
    if (std::exchange(m_headPending, false))
        request = parse(m_buffer);
    if (request) {
        m_dispatched = true;
        m_timer.cancel();
        m_buffer = QByteArray();
        sink->dispatch(*request, shared_from_this());
        return;
    }
    // asio reports the peer's end of sending as eof; like any other error it ends the connection.
    if (error || m_buffer.size() > maxRequestBytes) {
        cancel();
        return;
    }
    readNext();
}

// A peer that stops reading would otherwise hold the connection and its file for ever.
void Connection::armSendDeadline()
{
    m_timer.expires_after(m_timeouts.send);
    m_timer.async_wait([weak = weak_from_this()](const std::error_code& error) {
        if (const auto self = weak.lock(); self && !error)
            self->cancel();
    });
}

void Connection::send(asio::const_buffer bytes, SendCompletion completion)
{
    armSendDeadline();
    asio::async_write(m_socket, bytes,
        [self = shared_from_this(), completion = std::move(completion)](const std::error_code& error, std::size_t) {
            self->m_timer.cancel();
            completion(error);
        });
}

void Connection::sendFile(int fd, qint64 offset, qint64 count, FileSendCompletion completion)
{
    // Each step is progress: the deadline starts again with it, not with each wait for room.
    armSendDeadline();
    sendFileWhenWritable(fd, offset, count, std::move(completion));
}

void Connection::sendFileWhenWritable(int fd, qint64 offset, qint64 count, FileSendCompletion completion)
{
    std::error_code error;
    m_socket.native_non_blocking(true, error);
    if (error) {
        completion(error, 0);
        return;
    }
    m_socket.async_wait(asio::socket_base::wait_write,
        [self = shared_from_this(), fd, offset, count, completion = std::move(completion)](
            const std::error_code& error) mutable {
            if (error) {
                completion(error, 0);
                return;
            }
            off_t position = off_t(offset);
            ssize_t sent = -1;
            do {
                sent = ::sendfile(self->m_socket.native_handle(), fd, &position, std::size_t(count));
            } while (sent < 0 && errno == EINTR);
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                self->sendFileWhenWritable(fd, offset, count, std::move(completion));
                return;
            }
            self->m_timer.cancel();
            if (sent < 0) {
                completion(std::error_code(errno, std::system_category()), 0);
                return;
            }
            completion({}, qint64(sent));
        });
}

void Connection::sendReply(QByteArray bytes)
{
    const asio::const_buffer buffer(bytes.constData(), std::size_t(bytes.size()));
    send(buffer, [self = shared_from_this(), bytes = std::move(bytes)](const std::error_code& error) {
        if (error)
            self->cancel();
        else
            self->finish();
    });
}

void Connection::finish()
{
    std::error_code error;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_send, error);
    if (error) {
        cancel();
        return;
    }
    // Closing with unread input (an ignored request body) would reset the connection and can
    // destroy the reply still on its way; read and drop the rest first.
    m_timer.expires_after(lingerTimeout);
    m_timer.async_wait([weak = weak_from_this()](const std::error_code& error) {
        if (const auto self = weak.lock(); self && !error)
            self->cancel();
    });
    drain(0);
}

void Connection::drain(qsizetype dropped)
{
    m_buffer.resize(4096);
    m_socket.async_read_some(asio::buffer(m_buffer.data(), std::size_t(m_buffer.size())),
        [self = shared_from_this(), dropped](const std::error_code& error, std::size_t count) {
            if (error || dropped + qsizetype(count) > lingerBytes) {
                self->cancel();
                return;
            }
            self->drain(dropped + qsizetype(count));
        });
}

void Connection::cancel()
{
    std::error_code ignored;
    m_timer.cancel();
    m_socket.close(ignored);
}

void Connection::post(std::function<void()> job)
{
    asio::post(m_executor, std::move(job));
}

void Connection::postReply(QByteArray bytes)
{
    post([self = shared_from_this(), bytes = std::move(bytes)]() mutable { self->sendReply(std::move(bytes)); });
}

void sendJSON(
    const ConnectionPtr& connection, Status status, const std::optional<QString>& origin, const QJsonValue& value)
{
    connection->postReply(jsonReply(status, origin, value));
}

} // namespace pixmoth::http
