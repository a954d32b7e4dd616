#pragma once

// Helpers the benchmarks share: the built app in a home of its own, process figures from /proc,
// one-shot HTTP requests over loopback, medians with their spread, and pipelines run to their end.

#include "support/AppHome.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace bench {

// A bench that cannot do what a case claims stops here with the reason (exit status 1).
[[noreturn]] void fail(const QString& why);

struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};
Spread spread(std::vector<double> values);
// The same, but of an even count the upper of the two middle values is the median.
Spread upperSpread(std::vector<double> values);
// "median (min–max)" with the given printf format for each number.
QString describe(const Spread& s, const char* format = "%.1f");
// The p-th percentile (0–100) of the values.
double percentile(std::vector<double> values, double p);

// CPU seconds (user + system) a process used so far, from /proc; -1 when it is gone.
double processCpuSeconds(qint64 pid);
// CPU seconds this process used so far, to the nanosecond (the clock the kernel keeps for it).
double ownCpuSeconds();
// Resident memory now (VmRSS), in MiB; -1 when the process is gone.
double residentMiB(qint64 pid);
double wallSeconds();
// Runs Qt's event loop for `ms` (so children's output and timers go on).
void settle(int ms);

// A TCP connection to loopback `port`: the socket, or -1.
int connectTo(quint16 port);
quint16 freePort();
bool waitForPort(quint16 port, int timeoutMs);

struct HttpReply {
    int status = 0;
    QByteArray body;
    bool complete = false;
};
// One request on its own connection ("Connection: close"), reading the whole reply.
HttpReply request(quint16 port, const QByteArray& method, const QByteArray& path, int timeoutMs = 30000);

// Runs a gst_parse_launch() description until end of stream. False, with the reason in `error`
// when given, if it cannot be built, posts an error or does not end within `timeout`. The caller
// has initialised GStreamer.
bool runToEnd(const QString& description, std::chrono::seconds timeout, QString* error = nullptr);

// One phone-size recording, 2 s at 60 fps, written by GStreamer (x264, MP4); fails the bench when
// it cannot.
void writePhoneRecording(const QString& path, int width, int height);

// Video frames in a movie file, counted by ffprobe; 0 when it cannot tell.
int framesInFile(const QString& path);

// The video frames of a movie file by their presentation times (ffprobe), against a frame rate.
struct FileTimeline {
    int frames = 0;
    // Frames the span from the first to the last time holds at the rate, less those present.
    int missing = 0;
    // Steps between consecutive frames longer than 1.5 periods, and the longest step.
    int gaps = 0;
    double longestGapMs = 0;
};
// Empty (0 frames) when ffprobe cannot read the file.
FileTimeline fileTimeline(const QString& path, int framesPerSecond);

// SIGTERM, and SIGKILL when the process has not ended within `graceMs`.
void endProcess(QProcess& process, int graceMs);

// The built app with a home, config, save folder and temp dir of its own, a synthetic device
// and the X display (or offscreen when there is none). Ended when destroyed.
class AppUnderTest {
public:
    // `devices`: the PIXMOTH_DEMO_DEVICES value; `binary`: another build of the app to measure
    // (empty: the one built with the bench).
    explicit AppUnderTest(const QString& devices, const QString& binary = {});
    ~AppUnderTest();
    AppUnderTest(const AppUnderTest&) = delete;
    AppUnderTest& operator=(const AppUnderTest&) = delete;

    QString saveFolder() const;
    QString home() const { return m_home.path(); }
    // One more variable of the app's environment, from the next start.
    void setEnvironment(const QString& name, const QString& value) { m_extra.insert(name, value); }
    // Starts the app and waits until its HTTP port answers.
    void start();
    // Starts the app and returns at once, without checking that the port is free.
    void launch();
    void stop();
    qint64 pid() const { return m_process.processId(); }
    // Waits until GET /status says mirroring is on (the device is live).
    void waitUntilMirroring(int timeoutMs = 30000);
    void startRecording();
    // Stops the recording and waits until its file is listed as finished.
    void stopRecording();
    QByteArray status();

    static constexpr quint16 port = 7777;

private:
    // Polls GET /status until `holds` says yes; fails the bench with `failure` after the timeout.
    void waitForStatus(
        int timeoutMs, int pollMs, const std::function<bool(const QJsonObject&)>& holds, const QString& failure);
    // POST to the app; anything but 200 fails the bench.
    void post(const QByteArray& path);

    pixmoth::test::AppHome m_home;
    QString m_devices;
    QString m_binary;
    QProcessEnvironment m_extra;
    QProcess m_process;
};

// Ends a helper process (nginx, gst-launch) however the bench leaves.
struct Child {
    QProcess process;
    ~Child();
};

// nginx on loopback `port` with the prefix `prefix` (logs and temp files below it), started into
// `web`: `http` joins its http block, `server` its server block. False when it did not answer.
bool startNginx(Child& web, const QString& binary, const QString& prefix, quint16 port, int connections,
    const QString& http, const QString& server);

} // namespace bench
