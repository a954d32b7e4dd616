/*
 * Speaks the adb server's request and reply protocol over a blocking TCP socket on the loopback
 * address. connect() comes first, then request(), which sends one length-prefixed service name and
 * reads a four-byte status; what follows is read as framed replies or as a raw stream. These steps
 * report trouble through fail(), which keeps a kind and a text for the caller. cancel() works from
 * another thread through the two atomics alone.
 */
#include "capture/android/AdbConnection.h"

#include <poll.h>
#include <sys/socket.h>

namespace pixmoth::capture::android {

namespace {

constexpr std::uint16_t defaultAdbPort = 5037;

} // namespace

std::uint16_t adbServerPort(const QByteArray& environmentValue)
{
    bool ok = false;
    const uint port = environmentValue.trimmed().toUInt(&ok, 10);
    // The range is checked before the narrowing: "70000" parses as a uint but yields 5037, where
    // the cast alone would make it 4464.
    return ok && port > 0 && port <= 65535 ? std::uint16_t(port) : defaultAdbPort;
}

QByteArray adbRequest(const QByteArray& service)
{
    // "host:version" has 12 bytes, so its prefix is "c" padded to "000c".
    return QByteArray::number(qsizetype(service.size()), 16).rightJustified(4, '0') + service;
}

std::optional<std::size_t> parseAdbLength(const QByteArray& prefix)
{
    if (prefix.size() != 4)
        return std::nullopt;
    // toUInt() in base 16 would also take "0x1f", so each byte is checked first. Four digits keep
    // the length at 65535 or less.
    for (const char c : prefix)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    return std::size_t(prefix.toUInt(nullptr, 16));
}

AdbConnection::AdbConnection(std::uint16_t port)
    : m_port(port)
    , m_socket(m_io)
{
}

AdbConnection::~AdbConnection()
{
    std::error_code ignored;
    m_socket.close(ignored);
}

bool AdbConnection::connect()
{
    std::error_code error;
    m_socket.connect({ asio::ip::address_v4::loopback(), m_port }, error);
    if (error)
        return fail(Failure::unreachable,
            QStringLiteral("no adb server answers on port %1 (%2)")
                .arg(m_port)
                .arg(QString::fromStdString(error.message())));
    m_socket.set_option(asio::ip::tcp::no_delay(true), error);
    // m_fd is stored before m_cancelled is read, while cancel() sets the flag before it reads
    // m_fd. Whichever thread comes second sees the other's write, so the shutdown is not missed.
    m_fd = m_socket.native_handle();
    // A cancel that came before the socket existed still counts.
    if (m_cancelled)
        ::shutdown(m_fd, SHUT_RDWR);
    // Still true after a cancel: the next write or read fails on the shut socket and reports it as
    // cancelled.
    return true;
}

bool AdbConnection::request(const QByteArray& service)
{
    const QByteArray bytes = adbRequest(service);
    std::error_code error;
    asio::write(m_socket, asio::buffer(bytes.constData(), std::size_t(bytes.size())), error);
    if (error)
        return failRead(error);
    const auto status = readExactly(4);
    if (!status)
        return false;
    if (*status == "OKAY")
        return true;
    if (*status == "FAIL") {
        const auto reason = readFramed();
        return fail(Failure::refused, reason ? QString::fromUtf8(*reason) : QStringLiteral("no reason given"));
    }
    return fail(Failure::garbled,
        QStringLiteral("the server answered \u201C%1\u201D, not OKAY or FAIL")
            .arg(QString::fromLatin1(status->toPercentEncoding(" ."))));
}

std::optional<QByteArray> AdbConnection::readFramed()
{
    const auto prefix = readExactly(4);
    if (!prefix)
        return std::nullopt;
    const auto length = parseAdbLength(*prefix);
    if (!length) {
        fail(Failure::garbled,
            QStringLiteral("a length prefix \u201C%1\u201D is not hex")
                .arg(QString::fromLatin1(prefix->toPercentEncoding(" "))));
        return std::nullopt;
    }
    // "0000" gives an empty array, not nullopt, so an empty reply stays distinct from a failed
    // one.
    return readExactly(*length);
}

std::optional<QByteArray> AdbConnection::readExactly(std::size_t size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    std::error_code error;
    asio::read(m_socket, asio::buffer(bytes.data(), size), error);
    if (error) {
        failRead(error);
        return std::nullopt;
    }
    return bytes;
}

QByteArray AdbConnection::readSome(std::size_t atMost)
{
    QByteArray bytes(qsizetype(atMost), Qt::Uninitialized);
    std::error_code error;
    const std::size_t got = m_socket.read_some(asio::buffer(bytes.data(), atMost), error);
    if (error) {
        failRead(error);
        return {};
    }
    bytes.truncate(qsizetype(got));
    return bytes;
}

std::optional<QByteArray> AdbConnection::readToEnd(std::size_t atMost)
{
    QByteArray all;
    for (;;) {
        const QByteArray some = readSome(64 * 1024);
        if (some.isEmpty())
            break;
        all += some;
        if (std::size_t(all.size()) > atMost) {
            fail(Failure::garbled, QStringLiteral("the reply is longer than %1 bytes").arg(atMost));
            return std::nullopt;
        }
    }
    // readSome() returns empty for the end and for a failure alike. Here the server's closing is
    // the expected end, so it is cleared; a cancel stays a failure.
    if (m_failure != Failure::closed)
        return std::nullopt;
    m_failure = Failure::none;
    m_error.clear();
    return all;
}

std::size_t AdbConnection::available()
{
    std::error_code error;
    const std::size_t bytes = m_socket.available(error);
    return error ? 0 : bytes;
}

bool AdbConnection::waitReadable(std::chrono::milliseconds timeout)
{
    // poll() also counts a hangup or an error, so true means that a read will not block, not that
    // bytes are there.
    pollfd entry{ m_fd.load(), POLLIN, 0 };
    return entry.fd >= 0 && ::poll(&entry, 1, int(timeout.count())) > 0;
}

bool AdbConnection::openPhoneService(const QString& serial, const QByteArray& service)
{
    if (!connect())
        return false;
    // The transport's id follows a tport OKAY; servers before it know only host:transport.
    if (request("host:tport:serial:" + serial.toUtf8())) {
        // These eight bytes must be consumed, or the next request() would read them as its status.
        if (!readExactly(8))
            return false;
    } else if (m_failure == Failure::refused && m_error.contains(QLatin1String("unknown host service"))) {
        // The older form goes over a fresh connection, and the refusal is cleared so that
        // failure() speaks of the second attempt.
        std::error_code ignored;
        m_socket.close(ignored);
        m_fd = -1;
        m_failure = Failure::none;
        if (!connect() || !request("host:transport:" + serial.toUtf8()))
            return false;
    } else {
        return false;
    }
    return request(service);
}

void AdbConnection::cancel()
{
    // The flag comes first, so that the read woken by the shutdown finds it in failRead(). The
    // socket is shut down, not closed: its descriptor still belongs to the connection's own
    // thread.
    m_cancelled = true;
    if (const int fd = m_fd.load(); fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

bool AdbConnection::fail(Failure failure, const QString& error)
{
    m_failure = failure;
    m_error = error;
    return false;
}

bool AdbConnection::failRead(const std::error_code& error)
{
    // Checked before the error code, because the shutdown in cancel() looks like an ordinary end
    // of stream.
    if (m_cancelled)
        return fail(Failure::cancelled, QStringLiteral("cancelled"));
    if (error == asio::error::eof || error == asio::error::connection_reset || error == asio::error::broken_pipe)
        return fail(Failure::closed, QStringLiteral("the adb server closed the connection"));
    return fail(Failure::closed, QString::fromStdString(error.message()));
}

} // namespace pixmoth::capture::android
