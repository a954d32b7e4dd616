#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pixmoth::test {

// A phone as the stand-in lists it and streams its screen.
struct StandInPhone {
    QString serial;
    QString state = QStringLiteral("device");
    QString product = QStringLiteral("standin");
    // As adb lists it: spaces as underscores.
    QString model = QStringLiteral("Stand_In_Phone");
    QString device = QStringLiteral("standin");
    int sdkLevel = 34;
    // The screen upright; a turned phone streams it the other way round.
    QSize screen{ 360, 800 };
    int framesPerSecond = 30;
    // How long screenrecord runs unless told --time-limit 0 (which it takes from SDK 34 on).
    std::chrono::seconds timeLimit{ 180 };
};

// A Pixel 7 (serial R5CT1234ABC, product panther) on Android 14, ready.
StandInPhone standInPixel7();

// What the stand-in does wrong, for the cases a real server or phone may present.
enum class StandInFault {
    none,
    garbage, // any request is answered with bytes that are not adb's
    truncatedLength, // a framed reply stops inside its length prefix
    refuse, // every request is answered with FAIL
    oddListLines, // the device list holds lines with odd fields
    closeAtOnce, // every connection is closed as soon as it is accepted
    stopMidFrame, // screenrecord stops in the middle of its third picture
};

// A stand-in for the adb server (no phone is plugged into test machines): it speaks the host
// protocol on 127.0.0.1 (host:version, host:devices-l, host:track-devices-l, host:transport:,
// host:tport:serial:, exec:) and streams screenrecord's H.264, encoded with GStreamer as it
// starts: a moving picture with a keyframe every ten seconds, as a phone sends it.
class AdbStandIn {
public:
    AdbStandIn();
    ~AdbStandIn();
    AdbStandIn(const AdbStandIn&) = delete;
    AdbStandIn& operator=(const AdbStandIn&) = delete;

    std::uint16_t port() const { return m_port; }

    // The phones listed from now on; streams of phones no longer listed as ready end.
    void setPhones(std::vector<StandInPhone> phones);
    void setFault(StandInFault fault);
    // A still screen sends nothing, as a phone's encoder does.
    void setScreenStill(bool still);
    void setTurned(const QString& serial, bool turned);
    // Encodes the phone's screen at this bit rate now, which its first screenrecord run would
    // otherwise do (seconds at large sizes).
    void prepare(const StandInPhone& phone, int bitRate);

    // Every service asked for, in order ("host:version", "exec:screenrecord …").
    QStringList requests() const;
    int screenrecordRuns() const;
    // Pictures sent by all screenrecord runs so far.
    std::uint64_t picturesSent() const { return m_pictures.load(); }

private:
    struct Clip;
    struct Connection;

    void accept();
    void serve(const std::shared_ptr<Connection>& connection);
    void serveTransport(const std::shared_ptr<Connection>& connection, const QString& serial);
    void screenrecord(const std::shared_ptr<Connection>& connection, const StandInPhone& phone, const QString& command);
    void trackDevices(const std::shared_ptr<Connection>& connection);
    QByteArray deviceList(bool longForm) const;
    std::shared_ptr<const Clip> clip(QSize size, int framesPerSecond, int bitRate);
    bool phoneReady(const QString& serial, StandInPhone* phone) const;

    asio::io_context m_io;
    asio::ip::tcp::acceptor m_acceptor;
    std::uint16_t m_port = 0;
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    std::uint64_t m_generation = 0;
    std::vector<StandInPhone> m_phones;
    std::map<QString, bool> m_turned;
    StandInFault m_fault = StandInFault::none;
    bool m_still = false;
    QStringList m_requests;
    int m_screenrecordRuns = 0;
    std::vector<std::shared_ptr<Connection>> m_connections;
    std::map<QString, std::shared_ptr<const Clip>> m_clips;
    std::atomic<std::uint64_t> m_pictures{ 0 };
};

} // namespace pixmoth::test
