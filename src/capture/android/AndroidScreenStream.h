#pragma once

#include "capture/android/H264AccessUnits.h"
#include "capture/gst/GstRef.h"

#include <QSize>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <gst/gst.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pixmoth::capture::android {

class AdbConnection;

struct AndroidPhone {
    QString serial;
    QString name;
    std::uint16_t port = 5037;
    // Recordings store its own H.264 rather than encoding the decoded picture again.
    bool storeAsSent = true;
    // The phone's Android version (SDK level) once asked, 0 before; shared by its streams.
    std::shared_ptr<std::atomic<int>> sdkLevel = std::make_shared<std::atomic<int>>(0);
};

// The phone's screen as H.264 from its screenrecord, through the adb server, pushed into an
// appsrc one access unit at a time, stamped with the pipeline clock on arrival. screenrecord
// runs are replaced before the phone's time limit ends them, and on request (a keyframe now):
// the new run streams beside the old one until its first keyframe, so the picture never waits.
// Its threads are its own; a failure is posted as an error of the appsrc.
class AndroidScreenStream {
public:
    static constexpr int bitRate = 16'000'000;

    explicit AndroidScreenStream(AndroidPhone phone);
    ~AndroidScreenStream();
    AndroidScreenStream(const AndroidScreenStream&) = delete;
    AndroidScreenStream& operator=(const AndroidScreenStream&) = delete;

    // The appsrc (the stream keeps a reference).
    GstElement* element() const { return m_appsrc.get(); }

    void start();
    void stop();
    // Starts a new screenrecord run. With a size, runs keep that frame size from now on (the
    // phone fits a turned screen into it); without, each run takes the screen's own size.
    void restart(std::optional<QSize> fixedSize);
    // Runs take the screen's own size again; a screen turned meanwhile gets a new run.
    void followScreen();

    // The screenrecord command line a run uses.
    static QByteArray screenrecordCommand(int sdkLevel, bool unlimited, std::optional<QSize> size);
    // The screen's size as turned now, from the phone's display report; nothing if it has none.
    static std::optional<QSize> screenSizeFromReport(const QByteArray& report);

private:
    struct Run;

    void supervise();
    bool readSdkLevel();
    std::shared_ptr<Run> startRun();
    void stream(const std::shared_ptr<Run>& run);
    void deliver(Run& run, H264AccessUnit unit);
    void push(H264AccessUnit unit);
    GstClockTime runningTimeNow() const;
    void fail(const QString& description, const QString& detail);
    // Asks the phone how its screen is turned, twice a second; a turn gets a new run at the
    // screen's new size, unless a recording holds the size.
    void watchTurns();

    const AndroidPhone m_phone;
    gst::GstRef<GstElement> m_appsrc;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running = false;
    bool m_stopping = false;
    bool m_restartRequested = false;
    std::optional<QSize> m_fixedSize;
    // Whether this phone took --time-limit 0; cleared once a run with it gave nothing.
    bool m_unlimited = true;
    std::shared_ptr<Run> m_active;
    std::shared_ptr<Run> m_pending;
    std::vector<std::shared_ptr<Run>> m_retired;
    std::uint64_t m_lastRunId = 0;
    GstClockTime m_lastStamp = GST_CLOCK_TIME_NONE;
    std::thread m_supervisor;
    std::thread m_turnWatcher;
    // Guarded by m_mutex: the screen as last reported, and how the latest run was turned
    // (landscape or not; unknown before the first report).
    std::optional<QSize> m_screen;
    std::optional<bool> m_runLandscape;
    std::shared_ptr<AdbConnection> m_turnQuery;
};

} // namespace pixmoth::capture::android
