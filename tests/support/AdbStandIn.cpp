/*
 * Answers adb clients over TCP from a list of described phones, with one thread per connection.
 * The accept thread hands each socket to serve, which reads one request and answers it, keeps
 * sending device lists, or, once a phone is chosen, lets serveTransport read a second request on
 * the same socket and run it as a command. These threads and the test's setters share the phones,
 * the fault and the request log under m_mutex; m_generation and m_changed tell waiting trackers
 * that something moved. Encoded pictures are cached by size, frame rate and bit rate, so later
 * runs reuse them.
 */
#include "support/AdbStandIn.h"

#include <QRegularExpression>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <sys/socket.h>

namespace pixmoth::test {

namespace {

// Sent in hex: 41 is 29, so host:version is answered with OKAY00040029, the framed four-character
// text 0029.
constexpr int serverVersion = 41;
// screenrecord's own bounds.
constexpr int phoneMaxTimeLimit = 180;
constexpr int firstUnlimitedSdk = 34;

// Puts the payload's length in bytes before it as four hex digits: the 14 bytes of "device
// offline" become 000edevice offline. A payload must stay under 65536 bytes, since a longer one
// needs a fifth digit and the reader takes four.
QByteArray framed(const QByteArray& payload)
{
    return QByteArray::number(qsizetype(payload.size()), 16).rightJustified(4, '0') + payload;
}

// The words of a command as the phone's shell splits them: quotes and backslashes as sh reads
// them (adb's client quotes each argument).
QStringList shellWords(const QString& command)
{
    // inWord is kept apart from word so that an empty quoted argument still counts: '' gives one
    // empty word, while a run of spaces gives none. Quoted and bare pieces that touch join up, so
    // 'a b'c is the single word a bc.
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else if (c == QLatin1Char('\\') && quote == QLatin1Char('"') && i + 1 < command.size())
                word += command[++i];
            else
                word += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            inWord = true;
        } else if (c == QLatin1Char('\\') && i + 1 < command.size()) {
            word += command[++i];
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

} // namespace

StandInPhone standInPixel7()
{
    StandInPhone phone;
    phone.serial = QStringLiteral("R5CT1234ABC");
    phone.model = QStringLiteral("Pixel_7");
    phone.product = QStringLiteral("panther");
    return phone;
}

// One encoded stretch of screen, sent over and over: it starts with the only keyframe.
struct AdbStandIn::Clip {
    std::vector<QByteArray> pictures;
};

struct AdbStandIn::Connection {
    explicit Connection(asio::io_context& io)
        : socket(io)
    {
    }
    asio::ip::tcp::socket socket;
    std::thread thread;
    std::atomic<bool> done{ false };

    bool write(const QByteArray& bytes)
    {
        std::error_code error;
        asio::write(socket, asio::buffer(bytes.constData(), std::size_t(bytes.size())), error);
        return !error;
    }
    // Reads four hex digits, then that many bytes: 000chost:version gives host:version. False when
    // the client leaves early or the prefix is not hex; service is then not to be used.
    bool readRequest(QByteArray& service)
    {
        char prefix[4];
        std::error_code error;
        asio::read(socket, asio::buffer(prefix, 4), error);
        if (error)
            return false;
        bool ok = false;
        const int length = QByteArray(prefix, 4).toInt(&ok, 16);
        if (!ok)
            return false;
        service.resize(length);
        asio::read(socket, asio::buffer(service.data(), std::size_t(length)), error);
        return !error;
    }
    // Only shuts the socket down, which makes a read or write blocked on another thread return;
    // the descriptor goes with the Connection.
    void close()
    {
        std::error_code ignored;
        socket.shutdown(asio::socket_base::shutdown_both, ignored);
    }
};

AdbStandIn::AdbStandIn()
    : m_acceptor(m_io, { asio::ip::address_v4::loopback(), 0 })
{
    m_port = m_acceptor.local_endpoint().port();
    m_acceptThread = std::thread([this] { accept(); });
}

// The order matters. m_stopping is set under the lock, after which accept adds no connection and
// the copied list is complete. The notify wakes trackers, the shutdown wakes the blocked accept,
// and closing the sockets wakes threads stuck in a read or write. The joins run without m_mutex
// because the threads being joined may still need it.
AdbStandIn::~AdbStandIn()
{
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        connections = m_connections;
    }
    m_changed.notify_all();
    ::shutdown(m_acceptor.native_handle(), SHUT_RDWR);
    m_acceptThread.join();
    for (const auto& connection : connections)
        connection->close();
    for (const auto& connection : connections)
        if (connection->thread.joinable())
            connection->thread.join();
}

void AdbStandIn::accept()
{
    for (;;) {
        auto connection = std::make_shared<Connection>(m_io);
        std::error_code error;
        m_acceptor.accept(connection->socket, error);
        // Held to the end of the round, so the new connection's thread member is set before the
        // destructor or a later round can look at it.
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        if (error)
            continue;
        // Finished connections go, so a long test does not keep thousands.
        std::erase_if(m_connections, [](const std::shared_ptr<Connection>& held) {
            if (!held->done)
                return false;
            // Joining under m_mutex cannot deadlock: done is set as the thread's last step, after
            // it has taken the lock for the last time.
            held->thread.join();
            return true;
        });
        m_connections.push_back(connection);
        connection->thread = std::thread([this, connection] {
            serve(connection);
            connection->close();
            connection->done = true;
        });
    }
}

void AdbStandIn::setPhones(std::vector<StandInPhone> phones)
{
    {
        std::lock_guard lock(m_mutex);
        m_phones = std::move(phones);
        ++m_generation;
    }
    m_changed.notify_all();
}

void AdbStandIn::setFault(StandInFault fault)
{
    {
        std::lock_guard lock(m_mutex);
        m_fault = fault;
        // Trackers read the fault again and send a new list; a connection in serve or screenrecord
        // keeps the fault it started with.
        ++m_generation;
    }
    m_changed.notify_all();
}

void AdbStandIn::setScreenStill(bool still)
{
    std::lock_guard lock(m_mutex);
    m_still = still;
}

void AdbStandIn::setTurned(const QString& serial, bool turned)
{
    std::lock_guard lock(m_mutex);
    m_turned[serial] = turned;
}

// Fills the cache for the upright screen only. The bit rate has to equal the one the later run
// asks for, 20000000 if it names none, or that run encodes a clip of its own.
void AdbStandIn::prepare(const StandInPhone& phone, int bitRate)
{
    clip(phone.screen, phone.framesPerSecond, bitRate);
}

QStringList AdbStandIn::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int AdbStandIn::screenrecordRuns() const
{
    std::lock_guard lock(m_mutex);
    return m_screenrecordRuns;
}

// Call with m_mutex held. The short form is serial, tab, state; the long form pads the serial to
// 22 columns and adds product, model and device for a ready phone alone, so an offline one has
// just its state, usb path and transport_id.
QByteArray AdbStandIn::deviceList(bool longForm) const
{
    QByteArray list;
    int transport = 1;
    for (const StandInPhone& phone : m_phones) {
        if (!longForm) {
            list += phone.serial.toUtf8() + '\t' + phone.state.toUtf8() + '\n';
            continue;
        }
        QByteArray line = phone.serial.toUtf8().leftJustified(22, ' ') + ' ' + phone.state.toUtf8() + " usb:1-"
            + QByteArray::number(transport);
        if (phone.state == QLatin1String("device")) {
            if (!phone.product.isEmpty())
                line += " product:" + phone.product.toUtf8();
            if (!phone.model.isEmpty())
                line += " model:" + phone.model.toUtf8();
            if (!phone.device.isEmpty())
                line += " device:" + phone.device.toUtf8();
        }
        line += " transport_id:" + QByteArray::number(transport++);
        list += line + '\n';
    }
    if (longForm && m_fault == StandInFault::oddListLines)
        list
            += "product:x model:y\n\n   \nlonely\nserial-odd device product: model:Odd_Phone extra:field:with:colons\n";
    return list;
}

// Call with m_mutex held. An empty serial takes the first phone in state device; a phone listed in
// another state counts as absent. phone is written only on true.
bool AdbStandIn::phoneReady(const QString& serial, StandInPhone* phone) const
{
    for (const StandInPhone& listed : m_phones) {
        const bool chosen = serial.isEmpty() || listed.serial == serial;
        if (chosen && listed.state == QLatin1String("device")) {
            *phone = listed;
            return true;
        }
    }
    return false;
}

void AdbStandIn::serve(const std::shared_ptr<Connection>& connection)
{
    StandInFault fault;
    {
        std::lock_guard lock(m_mutex);
        fault = m_fault;
    }
    if (fault == StandInFault::closeAtOnce)
        return;
    QByteArray service;
    if (!connection->readRequest(service))
        return;
    {
        std::lock_guard lock(m_mutex);
        m_requests << QString::fromUtf8(service);
    }
    if (fault == StandInFault::garbage) {
        connection->write(QByteArrayLiteral("HTTP/1.1 400 Bad Request\r\n\r\n\x01\x02"));
        return;
    }
    if (fault == StandInFault::refuse) {
        connection->write("FAIL" + framed("the stand-in refuses everything"));
        return;
    }
    const auto reply = [&](const QByteArray& payload) {
        if (fault == StandInFault::truncatedLength)
            connection->write("OKAY00");
        else
            connection->write("OKAY" + framed(payload));
    };
    if (service == "host:version") {
        reply(QByteArray::number(serverVersion, 16).rightJustified(4, '0'));
    } else if (service == "host:devices-l" || service == "host:devices") {
        std::lock_guard lock(m_mutex);
        reply(deviceList(service == "host:devices-l"));
    } else if (service == "host:track-devices-l" || service == "host:track-devices") {
        trackDevices(connection);
    } else if (service == "host:features" || service.startsWith("host-serial:") || service == "host:host-features") {
        reply("cmd,stat_v2,shell_v2,fixed_push_mkdir,apex,abb,fixed_push_symlink_timestamp,abb_exec,remount_shell,"
              "track_app,sendrecv_v2,sendrecv_v2_brotli,sendrecv_v2_lz4,sendrecv_v2_zstd,sendrecv_v2_dry_run_send,"
              "openscreen_mdns,delayed_ack");
    } else if (service.startsWith("host:tport:") || service.startsWith("host:transport")) {
        // Stays empty for requests that name no serial, such as host:transport-any, and phoneReady
        // then takes the first ready phone.
        QString serial;
        if (service.startsWith("host:tport:serial:"))
            serial = QString::fromUtf8(service.mid(int(qstrlen("host:tport:serial:"))));
        else if (service.startsWith("host:transport:"))
            serial = QString::fromUtf8(service.mid(int(qstrlen("host:transport:"))));
        StandInPhone phone;
        bool ready = false;
        {
            std::lock_guard lock(m_mutex);
            ready = phoneReady(serial, &phone);
        }
        if (!ready) {
            connection->write("FAIL"
                + framed(serial.isEmpty() ? QByteArray("no devices/emulators found")
                                          : "device '" + serial.toUtf8() + "' not found"));
            return;
        }
        // host:tport: is answered with an eight-byte transport id after OKAY, here 1 with the low
        // byte first. The size is passed because the literal holds zero bytes, at which a plain
        // conversion would stop.
        connection->write(service.startsWith("host:tport:") ? QByteArray("OKAY") + QByteArray("\x01\0\0\0\0\0\0\0", 8)
                                                            : QByteArray("OKAY"));
        serveTransport(connection, phone.serial);
    } else {
        connection->write("FAIL" + framed("unknown host service"));
    }
}

void AdbStandIn::trackDevices(const std::shared_ptr<Connection>& connection)
{
    if (!connection->write("OKAY"))
        return;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_fault == StandInFault::truncatedLength) {
            lock.unlock();
            connection->write("00");
            return;
        }
        // List and generation are taken under one lock, so they belong together; the write goes
        // without it, so a slow client does not hold up the others. A setter running meanwhile
        // raises m_generation, and the wait below then returns at once.
        const QByteArray list = framed(deviceList(true));
        const std::uint64_t generation = m_generation;
        lock.unlock();
        if (!connection->write(list))
            return;
        lock.lock();
        m_changed.wait(lock, [&] { return m_stopping || m_generation != generation; });
        if (m_stopping)
            return;
    }
}

// Takes the second request on a connection whose phone is chosen. The phone is looked up again,
// since setPhones may have changed the list between the two requests.
void AdbStandIn::serveTransport(const std::shared_ptr<Connection>& connection, const QString& serial)
{
    QByteArray service;
    if (!connection->readRequest(service))
        return;
    StandInPhone phone;
    {
        std::lock_guard lock(m_mutex);
        m_requests << QString::fromUtf8(service);
        if (!phoneReady(serial, &phone)) {
            connection->write("FAIL" + framed("device offline"));
            return;
        }
    }
    QByteArray command;
    if (service.startsWith("exec:"))
        command = service.mid(5);
    else if (service.startsWith("shell:"))
        command = service.mid(6);
    else if (service.startsWith("shell,"))
        command = service.mid(service.indexOf(':') + 1);
    else {
        connection->write("FAIL" + framed("unknown service " + service));
        return;
    }
    connection->write("OKAY");
    const QStringList words = shellWords(QString::fromUtf8(command));
    if (words == QStringList{ QStringLiteral("getprop"), QStringLiteral("ro.build.version.sdk") })
        connection->write(QByteArray::number(phone.sdkLevel) + '\n');
    else if (words.mid(0, 2) == QStringList{ QStringLiteral("dumpsys"), QStringLiteral("display") }) {
        bool turned = false;
        {
            std::lock_guard lock(m_mutex);
            turned = m_turned[phone.serial];
        }
        const QSize screen = turned ? phone.screen.transposed() : phone.screen;
        connection->write(QStringLiteral("  mOverrideDisplayInfo=DisplayInfo{\"Built-in Screen\", displayId 0, "
                                         "displayGroupId 0, FLAG_SECURE, real %1 x %2, largest app %1 x %2, "
                                         "rotation %3, density 420}\n")
                              .arg(screen.width())
                              .arg(screen.height())
                              .arg(turned ? 1 : 0)
                              .toUtf8());
    } else if (words.value(0) == QLatin1String("screenrecord"))
        screenrecord(connection, phone, QString::fromUtf8(command));
    else
        connection->write("/system/bin/sh: " + command.split(' ').front() + ": inaccessible or not found\n");
}

// Encoding runs without m_mutex, as it can take seconds and the lock would stall the other
// connections. Two threads may therefore encode the same key; emplace keeps the first clip and
// both get that one. A clip left empty by a failed pipeline is cached too.
std::shared_ptr<const AdbStandIn::Clip> AdbStandIn::clip(QSize size, int framesPerSecond, int bitRate)
{
    const QString key
        = QStringLiteral("%1x%2@%3/%4").arg(size.width()).arg(size.height()).arg(framesPerSecond).arg(bitRate);
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_clips.find(key); found != m_clips.end())
            return found->second;
    }
    // Ten seconds, the phone's keyframe interval; at most 300 pictures, which keeps making it quick.
    const int frames = std::min(framesPerSecond * 10, 300);
    // key-int-max lies far above the picture count, so the first picture stays the only keyframe,
    // and alignment=au gives one picture per sample. sync=false lets the pipeline run as fast as
    // it can encode. x264enc counts in kbit/s: 20000000 becomes 20000, and anything under 100000
    // becomes 100. At 60 pictures a second the cap of 300 makes the clip five seconds long.
    const QByteArray description
        = QStringLiteral("videotestsrc num-buffers=%1 pattern=smpte horizontal-speed=6 ! "
                         "video/x-raw,format=I420,width=%2,height=%3,framerate=%4/1 ! "
                         "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=100000 bitrate=%5 ! "
                         "video/x-h264,stream-format=byte-stream,alignment=au,profile=constrained-baseline ! "
                         "appsink name=out sync=false")
              .arg(frames)
              .arg(size.width())
              .arg(size.height())
              .arg(framesPerSecond)
              .arg(std::max(100, bitRate / 1000))
              .toUtf8();
    auto made = std::make_shared<Clip>();
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    if (error)
        g_error_free(error);
    if (pipeline) {
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                made->pictures.emplace_back(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
        }
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(sink);
        gst_object_unref(pipeline);
    }
    std::lock_guard lock(m_mutex);
    return m_clips.emplace(key, std::move(made)).first->second;
}

void AdbStandIn::screenrecord(
    const std::shared_ptr<Connection>& connection, const StandInPhone& phone, const QString& command)
{
    int bitRate = 20'000'000;
    std::optional<int> timeLimit;
    QSize size;
    const QStringList words = shellWords(command);
    // Stops one word short, so an option at the very end is ignored instead of reading past the
    // list. A value that is not a number becomes 0.
    for (qsizetype i = 1; i + 1 < words.size(); ++i) {
        if (words[i] == QLatin1String("--bit-rate"))
            bitRate = words[i + 1].toInt();
        else if (words[i] == QLatin1String("--time-limit"))
            timeLimit = words[i + 1].toInt();
        else if (words[i] == QLatin1String("--size")) {
            const QStringList parts = words[i + 1].split(QLatin1Char('x'));
            if (parts.size() == 2)
                size = QSize(parts[0].toInt(), parts[1].toInt());
        }
    }
    if (!words.contains(QLatin1String("--output-format=h264")) || words.back() != QLatin1String("-"))
        return;
    std::chrono::seconds limit = phone.timeLimit;
    if (timeLimit) {
        // Before Android 14 a limit of 0 is out of range: screenrecord says so and ends.
        if (*timeLimit == 0 && phone.sdkLevel < firstUnlimitedSdk)
            return;
        if (*timeLimit > phoneMaxTimeLimit || *timeLimit < 0)
            return;
        limit = *timeLimit == 0 ? std::chrono::seconds::max() : std::chrono::seconds(*timeLimit);
    }
    bool turned = false;
    StandInFault fault;
    {
        std::lock_guard lock(m_mutex);
        // Counted once the arguments have passed, so refused commands do not show in
        // screenrecordRuns.
        ++m_screenrecordRuns;
        turned = m_turned[phone.serial];
        fault = m_fault;
    }
    if (size.isEmpty())
        size = turned ? phone.screen.transposed() : phone.screen;
    const std::shared_ptr<const Clip> pictures = clip(size, phone.framesPerSecond, bitRate);
    if (pictures->pictures.empty())
        return;

    // Taken after the clip is ready, so encoding does not eat into the time limit.
    const auto start = std::chrono::steady_clock::now();
    const auto frame = std::chrono::nanoseconds(std::chrono::seconds(1)) / phone.framesPerSecond;
    for (std::uint64_t index = 0;; ++index) {
        // Reckoned from the start, not from the last wake-up, so delays do not add up: at 25
        // pictures a second index 50 is due at 2 s, and with a limit of 2 s the run ends there
        // after 50 pictures.
        const auto due = start + frame * index;
        // max() is tested first because turning it into nanoseconds for the comparison would
        // overflow.
        if (limit != std::chrono::seconds::max() && due - start >= limit)
            return;
        std::this_thread::sleep_until(due);
        StandInPhone now;
        bool still = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping || !phoneReady(phone.serial, &now))
                return;
            still = m_still;
        }
        // index and the clock run on while the screen is still, so the time limit counts that time
        // too.
        if (still)
            continue;
        const QByteArray& picture = pictures->pictures[index % pictures->pictures.size()];
        if (fault == StandInFault::stopMidFrame && index == 2) {
            connection->write(picture.left(picture.size() / 2));
            return;
        }
        if (!connection->write(picture))
            return;
        ++m_pictures;
    }
}

} // namespace pixmoth::test
