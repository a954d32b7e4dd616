/*
 * Keeps a phone's screen flowing into an appsrc by running screenrecord over adb, with one thread
 * per run. start() launches a supervisor, which starts, replaces and joins the runs, and a
 * watcher, which asks how the screen is turned and requests a new run when that changes. A run's
 * thread reads bytes, cuts them into access units and hands them to deliver(), which pushes those
 * of the active run and swaps in a pending one. One mutex guards the state these threads share,
 * and one condition variable wakes the supervisor and the watcher.
 */
#include "capture/android/AndroidScreenStream.h"

#include "capture/android/AdbConnection.h"
#include "core/DiagnosticLine.h"

#include <QRegularExpression>
#include <gst/app/gstappsrc.h>

namespace pixmoth::capture::android {

namespace {

// screenrecord stops by itself after this long unless told --time-limit 0, which it takes
// from Android 14 (SDK 34) on.
constexpr auto phoneTimeLimit = std::chrono::seconds(180);
constexpr int firstUnlimitedSdk = 34;
// A run is replaced this long before the phone would end it: time for the new one to start.
constexpr auto replaceMargin = std::chrono::seconds(15);
// A sender that pauses this long has finished its picture: the phone writes one per frame.
constexpr auto pictureEndPause = std::chrono::milliseconds(15);
constexpr std::size_t readSize = 256 * 1024;
// A movie file counts time in ticks of a third of a millisecond or so.
constexpr GstClockTime minimumStampSpacing = 2 * GST_MSECOND;
// A turn shows within a second: the screen is asked this often.
constexpr auto turnQueryInterval = std::chrono::milliseconds(500);
// The display manager's report of the logical display as it is turned now, one line.
constexpr char turnQuery[] = "exec:dumpsys display | grep -m1 mOverrideDisplayInfo";

bool isLandscape(QSize size)
{
    return size.width() > size.height();
}

} // namespace

// Shared by the stream's lists and the run's own thread, so it outlives whichever lets go first. A
// started thread must be joined before the last reference goes: destroying a joinable std::thread
// ends the program.
struct AndroidScreenStream::Run {
    std::uint64_t id = 0;
    bool unlimited = false;
    std::chrono::steady_clock::time_point started;
    AdbConnection connection;
    std::thread thread;
    // Guarded by the stream's mutex.
    bool ended = false;
    // Set once a unit of this run has been pushed; supervise() uses it to tell a run that never
    // gave a picture from one that broke off.
    bool delivered = false;
    QString endReason;

    explicit Run(std::uint16_t port)
        : connection(port)
    {
    }
};

AndroidScreenStream::AndroidScreenStream(AndroidPhone phone)
    : m_phone(std::move(phone))
{
    m_appsrc = gst::makeOwnedElement("appsrc", "phone-screen");
    if (!m_appsrc)
        return;
    const gst::GstRef<GstCaps> caps(gst_caps_from_string("video/x-h264,stream-format=byte-stream,alignment=au"));
    // Units are stamped on arrival; a unit that comes before the pipeline has a clock is
    // stamped by the source as it is pushed.
    g_object_set(m_appsrc.get(), "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, "caps", caps.get(),
        "max-bytes", guint64(64 * 1024 * 1024), "min-latency", gint64(0), nullptr);
}

AndroidScreenStream::~AndroidScreenStream()
{
    stop();
}

// For SDK 34, unlimited, at 1080 by 2400 this gives "screenrecord --output-format=h264 --bit-rate
// 16000000 --size 1080x2400 --time-limit 0 -". The closing dash sends the stream to standard
// output, which the adb connection carries.
QByteArray AndroidScreenStream::screenrecordCommand(int sdkLevel, bool unlimited, std::optional<QSize> size)
{
    QByteArray command = "screenrecord --output-format=h264 --bit-rate " + QByteArray::number(bitRate);
    if (size && !size->isEmpty())
        command += " --size " + QByteArray::number(size->width()) + 'x' + QByteArray::number(size->height());
    if (unlimited && sdkLevel >= firstUnlimitedSdk)
        command += " --time-limit 0";
    return command + " -";
}

std::optional<QSize> AndroidScreenStream::screenSizeFromReport(const QByteArray& report)
{
    // "real 1080 x 2400" gives a width of 1080 and a height of 2400. A number too large for int
    // converts to 0, so the check below treats it as no size.
    static const QRegularExpression real(QStringLiteral("\\breal (\\d+) x (\\d+)"));
    const QRegularExpressionMatch match = real.match(QString::fromUtf8(report));
    if (!match.hasMatch())
        return std::nullopt;
    const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
    return size.isEmpty() ? std::nullopt : std::optional<QSize>(size);
}

void AndroidScreenStream::start()
{
    std::lock_guard lock(m_mutex);
    // m_running stays set after the supervisor gives up on a failure, so a new start() takes
    // effect only after stop() has joined the old threads.
    if (m_running || !m_appsrc)
        return;
    m_running = true;
    m_stopping = false;
    m_supervisor = std::thread([this] { supervise(); });
    m_turnWatcher = std::thread([this] { watchTurns(); });
}

void AndroidScreenStream::followScreen()
{
    {
        std::lock_guard lock(m_mutex);
        // No run is requested here. The watcher's next report compares the screen with the latest
        // run's orientation and asks for one only if they differ.
        m_fixedSize.reset();
    }
    m_wake.notify_all();
}

void AndroidScreenStream::watchTurns()
{
    for (;;) {
        auto query = std::make_shared<AdbConnection>(m_phone.port);
        {
            std::unique_lock lock(m_mutex);
            if (m_stopping)
                return;
            // Stored under the same lock as the m_stopping check: stop() either finds this query
            // and cancels it, or has already set the flag that ends the loop.
            m_turnQuery = query;
        }
        std::optional<QByteArray> report;
        if (query->openPhoneService(m_phone.serial, turnQuery))
            report = query->readToEnd(64 * 1024);
        const std::optional<QSize> screen = report ? screenSizeFromReport(*report) : std::nullopt;
        std::unique_lock lock(m_mutex);
        m_turnQuery.reset();
        if (m_stopping)
            return;
        // The first report without a size ends the watcher until the next start(). A query
        // cancelled by stop() has already returned above.
        if (!screen) {
            if (query->failure() != AdbConnection::Failure::cancelled)
                core::printDiagnostic(
                    QStringLiteral("[Capture] \"%1\" does not say how its screen is turned; a turn shows from the next "
                                   "screenrecord run on")
                        .arg(m_phone.name));
            return;
        }
        m_screen = screen;
        // Before the first report nothing says how the current run is turned, so it is taken to
        // match the screen as reported now.
        if (!m_runLandscape)
            m_runLandscape = isLandscape(*screen);
        // A run begun at 1080 by 2400 and a report of 2400 by 1080 differ, so a new run is
        // requested. startRun() then records landscape, and later reports stay quiet until the
        // next turn. A fixed size suppresses this.
        if (!m_fixedSize && *m_runLandscape != isLandscape(*screen)) {
            m_restartRequested = true;
            m_wake.notify_all();
        }
        m_wake.wait_for(lock, turnQueryInterval, [this] { return m_stopping; });
    }
}

void AndroidScreenStream::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        m_stopping = true;
        // Cancelling ends the blocking reads, so that the run threads can finish and the
        // supervisor can join them.
        for (const auto* run : { &m_active, &m_pending })
            if (*run)
                (*run)->connection.cancel();
        for (const auto& run : m_retired)
            run->connection.cancel();
        if (m_turnQuery)
            m_turnQuery->cancel();
    }
    m_wake.notify_all();
    // Joined without the lock, which both threads need in order to see m_stopping and finish.
    m_supervisor.join();
    m_turnWatcher.join();
    std::lock_guard lock(m_mutex);
    m_running = false;
}

void AndroidScreenStream::restart(std::optional<QSize> fixedSize)
{
    {
        std::lock_guard lock(m_mutex);
        m_fixedSize = fixedSize;
        m_restartRequested = true;
    }
    m_wake.notify_all();
}

// Clock time less base time: a clock at 5 s with a base of 3 s gives 2 s. Both are unsigned, so a
// clock still behind the base gives 0 instead of wrapping to a huge value.
GstClockTime AndroidScreenStream::runningTimeNow() const
{
    const gst::GstRef<GstClock> clock(gst_element_get_clock(m_appsrc.get()));
    if (!clock)
        return GST_CLOCK_TIME_NONE;
    const GstClockTime now = gst_clock_get_time(clock.get());
    const GstClockTime base = gst_element_get_base_time(m_appsrc.get());
    return now >= base ? now - base : 0;
}

// False means stopped or unreachable, and supervise() then starts no run. The level is stored only
// after an answer, so an unreachable phone is asked again at the next start().
bool AndroidScreenStream::readSdkLevel()
{
    if (m_phone.sdkLevel->load() > 0)
        return true;
    // Held as a run, so that stopping cancels it.
    auto run = std::make_shared<Run>(m_phone.port);
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_retired.push_back(run);
    }
    std::optional<QByteArray> answer;
    if (run->connection.openPhoneService(m_phone.serial, "exec:getprop ro.build.version.sdk"))
        answer = run->connection.readToEnd(4096);
    {
        std::lock_guard lock(m_mutex);
        // Must be gone before supervise() enters its loop, which joins the thread of each retired
        // run; this one has no thread, and joining it would throw.
        std::erase(m_retired, run);
    }
    if (!answer) {
        if (run->connection.failure() != AdbConnection::Failure::cancelled)
            fail(QStringLiteral("the phone cannot be reached through adb"),
                QStringLiteral("asking its Android version: ") + run->connection.error());
        return false;
    }
    bool ok = false;
    const int level = answer->trimmed().toInt(&ok);
    // An answer that is no number counts as an old phone: it gets the time limit's replacement.
    m_phone.sdkLevel->store(ok && level > 0 ? level : 1);
    // At most 40 bytes of the answer are shown, percent-encoded so that a line break appears as
    // %0A and the diagnostic stays on one line.
    if (!ok)
        core::printDiagnostic(
            QStringLiteral("[Capture] \"%1\" gave no Android version (%2); assuming an old one")
                .arg(m_phone.name, QString::fromLatin1(answer->trimmed().left(40).toPercentEncoding(" "))));
    return true;
}

// Call with m_mutex held: it reads the size and screen state and counts the run. The caller
// decides whether the result becomes active or pending.
std::shared_ptr<AndroidScreenStream::Run> AndroidScreenStream::startRun()
{
    auto run = std::make_shared<Run>(m_phone.port);
    run->id = ++m_lastRunId;
    run->unlimited = m_unlimited;
    // A run takes the fixed size, or the screen as it is now.
    if (m_fixedSize && !m_fixedSize->isEmpty())
        m_runLandscape = isLandscape(*m_fixedSize);
    else if (m_screen)
        m_runLandscape = isLandscape(*m_screen);
    run->started = std::chrono::steady_clock::now();
    run->thread = std::thread([this, run] { stream(run); });
    return run;
}

void AndroidScreenStream::stream(const std::shared_ptr<Run>& run)
{
    const QByteArray command = screenrecordCommand(m_phone.sdkLevel->load(), run->unlimited, [this] {
        std::lock_guard lock(m_mutex);
        return m_fixedSize;
    }());
    QString reason;
    if (run->connection.openPhoneService(m_phone.serial, "exec:" + command)) {
        H264AccessUnits units;
        for (;;) {
            const QByteArray bytes = run->connection.readSome(readSize);
            if (bytes.isEmpty())
                break;
            for (H264AccessUnit& unit : units.feed(bytes, std::int64_t(runningTimeNow())))
                deliver(*run, std::move(unit));
            // Checking available() first skips the wait while bytes are already there. A flushed
            // unit keeps the arrival time of its last bytes, so the pause does not show in its
            // stamp.
            if (run->connection.available() == 0 && !run->connection.waitReadable(pictureEndPause))
                for (H264AccessUnit& unit : units.flush())
                    deliver(*run, std::move(unit));
        }
        if (units.droppedBytes() > 0)
            core::printDiagnostic(QStringLiteral("[Capture] \"%1\" sent %2 bytes that are not H.264")
                                      .arg(m_phone.name)
                                      .arg(units.droppedBytes()));
    }
    reason = run->connection.failure() == AdbConnection::Failure::closed ? QStringLiteral("screenrecord stopped")
                                                                         : run->connection.error();
    {
        std::lock_guard lock(m_mutex);
        run->ended = true;
        run->endReason = reason;
    }
    m_wake.notify_all();
}

void AndroidScreenStream::deliver(Run& run, H264AccessUnit unit)
{
    std::unique_lock lock(m_mutex);
    if (m_pending.get() == &run && unit.keyframe) {
        // The new run takes over at its first keyframe; the old one ends.
        if (m_active)
            m_retired.push_back(std::move(m_active));
        m_active = std::move(m_pending);
        m_wake.notify_all();
    }
    // Drops units of a pending run that come before its first keyframe, which could not be
    // decoded, and late units of a run already replaced.
    if (m_active.get() != &run)
        return;
    run.delivered = true;
    push(std::move(unit));
}

// Runs under the lock taken by deliver(), which also guards m_lastStamp. Without a clock, arrival
// is GST_CLOCK_TIME_NONE; it survives the trip through a signed integer and leaves the buffer
// unstamped.
void AndroidScreenStream::push(H264AccessUnit unit)
{
    // Three units arriving together at 100 ms are stamped 100, 102 and 104 ms.
    GstClockTime stamp = GstClockTime(unit.arrival);
    // Strictly increasing, and far enough apart that a movie file's clock tells them apart, when
    // pictures come in a burst (a stalled connection, a new run taking over).
    if (GST_CLOCK_TIME_IS_VALID(stamp) && GST_CLOCK_TIME_IS_VALID(m_lastStamp)
        && stamp < m_lastStamp + minimumStampSpacing)
        stamp = m_lastStamp + minimumStampSpacing;
    GstBuffer* buffer = gst_buffer_new_memdup(unit.bytes.constData(), gsize(unit.bytes.size()));
    if (GST_CLOCK_TIME_IS_VALID(stamp)) {
        GST_BUFFER_PTS(buffer) = stamp;
        GST_BUFFER_DTS(buffer) = stamp;
        m_lastStamp = stamp;
    }
    // Marks a buffer that cannot be decoded without earlier ones.
    if (!unit.keyframe)
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    // The appsrc takes over the buffer. Its "block" property is left at the default, off, so a
    // full queue does not hold up this thread while it has the mutex.
    gst_app_src_push_buffer(GST_APP_SRC(m_appsrc.get()), buffer);
}

// Call without m_mutex held: posting can run a bus sync handler on this very thread. The
// description becomes the error's text and the detail its debug string.
void AndroidScreenStream::fail(const QString& description, const QString& detail)
{
    core::printDiagnostic(QStringLiteral("[Capture] \"%1\": %2 (%3)").arg(m_phone.name, description, detail));
    const QByteArray text = description.toUtf8();
    const QByteArray debug = detail.toUtf8();
    gst_element_post_message(m_appsrc.get(),
        gst_message_new_error(GST_OBJECT(m_appsrc.get()),
            g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, text.constData()), debug.constData()));
}

void AndroidScreenStream::supervise()
{
    if (readSdkLevel()) {
        std::unique_lock lock(m_mutex);
        m_active = startRun();
        for (;;) {
            // Worked out anew each round, since m_unlimited may have been cleared and m_active may
            // be another run with a later start.
            const bool timeLimited = m_phone.sdkLevel->load() < firstUnlimitedSdk || !m_unlimited;
            // 180 s less 15 s: a replacement is due 165 s after the active run started.
            const auto replaceAt = m_active->started + phoneTimeLimit - replaceMargin;
            const auto due = [&] { return timeLimited && !m_pending && std::chrono::steady_clock::now() >= replaceAt; };
            const auto woken = [&] {
                return m_stopping || m_restartRequested || (m_active->ended && !m_pending) || !m_retired.empty()
                    || (m_pending && m_pending->ended) || due();
            };
            // While a replacement is pending, or without a time limit, there is no deadline, only
            // events to wait for.
            if (timeLimited && !m_pending)
                m_wake.wait_until(lock, replaceAt, woken);
            else
                m_wake.wait(lock, woken);
            if (m_stopping)
                break;
            // Runs that have been replaced, and replacements that failed.
            std::vector<std::shared_ptr<Run>> retired;
            // Emptying m_retired also clears its wake condition, which would otherwise hold on
            // every round.
            retired.swap(m_retired);
            if (m_pending && m_pending->ended)
                retired.push_back(std::move(m_pending));
            if (!retired.empty()) {
                // A retired run's thread may be waiting for this mutex in deliver() or at its end,
                // so joining it with the lock held would deadlock. State may change meanwhile,
                // hence the fresh round afterwards.
                lock.unlock();
                for (const auto& run : retired) {
                    run->connection.cancel();
                    run->thread.join();
                }
                lock.lock();
                continue;
            }
            if (m_active->ended && !m_pending) {
                // With no replacement pending, a run that sent pictures and ended at 180 s met the
                // phone's limit and is simply followed by another; one that ended at 40 s is
                // reported as a failure.
                const bool lastedItsTime
                    = std::chrono::steady_clock::now() - m_active->started >= phoneTimeLimit - replaceMargin;
                if (!m_active->delivered && m_active->unlimited && m_phone.sdkLevel->load() >= firstUnlimitedSdk) {
                    // A phone that refuses --time-limit 0 sends no picture at all: ask it without.
                    m_unlimited = false;
                } else if (!lastedItsTime || !m_active->delivered) {
                    const QString reason = m_active->endReason;
                    lock.unlock();
                    fail(QStringLiteral("the phone stopped sending its screen"), reason);
                    lock.lock();
                    break;
                }
                auto ended = std::move(m_active);
                lock.unlock();
                ended->thread.join();
                lock.lock();
                // A stop() during the join found no active run to cancel. The next wait then
                // returns at once, and the cleanup at the end cancels this one.
                m_active = startRun();
                continue;
            }
            // The active run is left alone here; deliver() retires it when the pending one sends a
            // keyframe.
            if (m_restartRequested || due()) {
                m_restartRequested = false;
                if (!m_pending)
                    m_pending = startRun();
            }
        }
    }
    std::vector<std::shared_ptr<Run>> runs;
    {
        // Once the runs are moved out, deliver() finds no active run and pushes nothing more,
        // while the threads are cancelled and joined below without the lock.
        std::lock_guard lock(m_mutex);
        for (auto* run : { &m_active, &m_pending })
            if (*run)
                runs.push_back(std::move(*run));
        runs.insert(runs.end(), m_retired.begin(), m_retired.end());
        m_retired.clear();
    }
    for (const auto& run : runs) {
        run->connection.cancel();
        if (run->thread.joinable())
            run->thread.join();
    }
}

} // namespace pixmoth::capture::android
