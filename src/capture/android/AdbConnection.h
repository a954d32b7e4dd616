#pragma once

#include <QByteArray>
#include <QString>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace pixmoth::capture::android {

// The port of the local adb server: ANDROID_ADB_SERVER_PORT when it names one, as adb itself
// reads it, else 5037.
std::uint16_t adbServerPort(const QByteArray& environmentValue);

// "000Chost:version": a request as the adb server reads it.
QByteArray adbRequest(const QByteArray& service);
// The length of a four-hex-digit prefix; nothing when the four bytes are not hex digits.
std::optional<std::size_t> parseAdbLength(const QByteArray& prefix);

// One blocking connection to the adb server on 127.0.0.1, for a thread of its own. cancel() may
// be called from any thread and ends a blocking call at once.
class AdbConnection {
public:
    enum class Failure {
        none,
        unreachable, // nothing listens on the port
        closed, // the server closed the connection
        refused, // the server answered FAIL; error() holds its reason
        garbled, // the bytes do not follow adb's protocol
        cancelled,
    };

    explicit AdbConnection(std::uint16_t port);
    ~AdbConnection();
    AdbConnection(const AdbConnection&) = delete;
    AdbConnection& operator=(const AdbConnection&) = delete;

    bool connect();
    // Sends a request and reads OKAY, or FAIL and its reason.
    bool request(const QByteArray& service);
    // A reply framed by a four-hex-digit length.
    std::optional<QByteArray> readFramed();
    std::optional<QByteArray> readExactly(std::size_t size);
    // Some bytes of a raw stream; empty at its end or on a failure.
    QByteArray readSome(std::size_t atMost);
    // The rest of a raw stream until the server closes it.
    std::optional<QByteArray> readToEnd(std::size_t atMost);
    // Bytes that a read would return at once.
    std::size_t available();
    // Whether bytes (or the end) arrive within `timeout`.
    bool waitReadable(std::chrono::milliseconds timeout);
    // Opens a service of the phone with this serial: switches to its transport, then asks for
    // the service (an "exec:" command).
    bool openPhoneService(const QString& serial, const QByteArray& service);

    void cancel();
    Failure failure() const { return m_failure; }
    // What went wrong, in words for a diagnostic line.
    QString error() const { return m_error; }

private:
    bool fail(Failure failure, const QString& error);
    bool failRead(const std::error_code& error);

    std::uint16_t m_port;
    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
    std::atomic<int> m_fd{ -1 };
    std::atomic<bool> m_cancelled{ false };
    Failure m_failure = Failure::none;
    QString m_error;
};

} // namespace pixmoth::capture::android
