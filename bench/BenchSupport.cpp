/*
 * Runs the app and helper processes, steers the app over loopback HTTP and turns raw measurements
 * into figures. AppUnderTest starts the app in its own home and waits until the fixed port accepts
 * connections; after that, POSTs trigger an action and polling GET /status tells when it has taken
 * effect. The waits between polls run Qt's event loop, so a QCoreApplication has to exist. Steps a
 * benchmark cannot go on without end in fail(), which exits the process, while the lower-level
 * helpers report -1, false or an empty result and leave the decision to the caller.
 */
#include "BenchSupport.h"

#include "support/ProcessStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gst/gst.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

void fail(const QString& why)
{
    std::printf("FAILED: %s\n", qPrintable(why));
    std::fflush(stdout);
    std::exit(1);
}

// Sorts a copy, so the caller's order of runs is kept. With an even count the two middle values
// are averaged: 1, 2, 4, 9 gives median 3, min 1, max 9. No values give all zeros.
Spread spread(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return { median, values.front(), values.back() };
}

// Index n / 2 is the upper middle one, so the median is a value that was really measured: 1, 2, 4,
// 9 gives 4.
Spread upperSpread(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return { values[values.size() / 2], values.front(), values.back() };
}

QString describe(const Spread& s, const char* format)
{
    const QString f = QString::fromLatin1(format);
    return QString::asprintf(qPrintable(f + QStringLiteral(" (") + f + QStringLiteral("–") + f + QStringLiteral(")")),
        s.median, s.min, s.max);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank, without interpolation: for 10 values and p = 95, ceil(9.5) = 10 picks the last
    // one. The clamp turns rank 0, from p = 0, into the first value.
    const double rank = std::ceil(p / 100.0 * double(values.size()));
    const std::size_t index = std::size_t(std::clamp(rank, 1.0, double(values.size()))) - 1;
    return values[index];
}

double ownCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // Fields after the parenthesised command name; utime and stime are the 14th and 15th.
    const QByteArray line = stat.readAll();
    // The command name may itself hold spaces or parentheses, so the split begins after the last
    // closing one. The list then starts at field 3, which puts the 14th and 15th at indexes 11 and
    // 12.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() <= 12)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double residentMiB(qint64 pid)
{
    const qint64 kib = pixmoth::test::processStatusKiB(pid, "VmRSS");
    return kib < 0 ? -1 : double(kib) / 1024.0;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The caller closes the socket. Close-on-exec keeps it from leaking into processes the bench
// starts, where it would hold the connection open.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

quint16 freePort()
{
    // Binding to port 0 lets the kernel choose an unused port, which getsockname() then reads
    // back. Nothing reserves it after the close, so use it soon.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool waitForPort(quint16 port, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Tries at least once, even with a timeout of 0. Only the connection is tested; no request is
    // sent.
    do {
        const int fd = connectTo(port);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        settle(50);
    } while (timer.elapsed() < timeoutMs);
    return false;
}

HttpReply request(quint16 port, const QByteArray& method, const QByteArray& path, int timeoutMs)
{
    HttpReply reply;
    const int fd = connectTo(port);
    if (fd < 0)
        return reply;
    const QByteArray text = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
        + (method == "POST" ? QByteArray("Content-Length: 0\r\n") : QByteArray()) + "\r\n";
    if (::send(fd, text.constData(), std::size_t(text.size()), MSG_NOSIGNAL) != text.size()) {
        ::close(fd);
        return reply;
    }
    QByteArray all;
    char buffer[16384];
    pollfd waiting{ fd, POLLIN, 0 };
    for (;;) {
        // The timeout applies to each wait for data, not to the whole reply.
        if (::poll(&waiting, 1, timeoutMs) <= 0)
            break;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            // Only an orderly close by the server counts as complete, which is why the request
            // asks for Connection: close; a timeout or an error leaves it false.
            reply.complete = got == 0;
            break;
        }
        all.append(buffer, got);
    }
    ::close(fd);
    const qsizetype headEnd = all.indexOf("\r\n\r\n");
    if (headEnd < 0 || !all.startsWith("HTTP/1.1 ")) {
        reply.complete = false;
        return reply;
    }
    // "HTTP/1.1 " is 9 characters long, so the three digits of the status start at index 9. The
    // body is taken as sent, without undoing a transfer encoding.
    reply.status = all.mid(9, 3).toInt();
    reply.body = all.mid(headEnd + 4);
    return reply;
}

bool runToEnd(const QString& description, std::chrono::seconds timeout, QString* error)
{
    const auto report = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &parseError);
    // An error can come with a partly built pipeline, so both have to be released.
    if (parseError) {
        const QString why = QString::fromUtf8(parseError->message);
        g_error_free(parseError);
        if (pipeline)
            gst_object_unref(pipeline);
        return report(QStringLiteral("cannot build the pipeline: %1").arg(why));
    }
    if (!pipeline)
        return report(QStringLiteral("cannot build the pipeline"));
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, GstClockTime(timeout.count()) * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // Stays empty only on end of stream, and that is what decides the result below.
    QString why;
    if (!message) {
        why = QStringLiteral("no end of stream within %1 s").arg(timeout.count());
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* runError = nullptr;
        gst_message_parse_error(message, &runError, nullptr);
        why = runError ? QString::fromUtf8(runError->message) : QStringLiteral("the pipeline failed");
        if (runError)
            g_error_free(runError);
    }
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // An element has to be back in the NULL state before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return why.isEmpty() || report(why);
}

// Counts packets, which spares decoding the movie. Output that is no number converts to 0, also
// when ffprobe is not installed.
int framesInFile(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
            QStringLiteral("-count_packets"), QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_packets"),
            QStringLiteral("-of"), QStringLiteral("csv=p=0"), path });
    probe.waitForFinished(120000);
    return probe.readAllStandardOutput().trimmed().toInt();
}

void writePhoneRecording(const QString& path, int width, int height)
{
    // 120 buffers at 60 fps make the 2 s. The quotes around the location keep a path with spaces
    // in one piece.
    const QString description = QStringLiteral("videotestsrc num-buffers=120 pattern=ball ! "
                                               "video/x-raw,format=I420,width=%1,height=%2,framerate=60/1 ! "
                                               "x264enc speed-preset=ultrafast ! mp4mux ! filesink location=\"%3\"")
                                    .arg(width)
                                    .arg(height)
                                    .arg(path);
    QString why;
    if (!runToEnd(description, std::chrono::seconds(120), &why))
        fail(QStringLiteral("the recording %1 was not written: %2").arg(path, why));
    if (QFile(path).size() == 0)
        fail(QStringLiteral("the recording %1 was not written").arg(path));
}

FileTimeline fileTimeline(const QString& path, int framesPerSecond)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
            QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"), QStringLiteral("-of"),
            QStringLiteral("csv=p=0"), path });
    probe.waitForFinished(120000);
    std::vector<double> times;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const double t = line.trimmed().toDouble(&ok);
        if (ok)
            times.push_back(t);
    }
    FileTimeline timeline;
    if (times.empty())
        return timeline;
    // Packets come in decoding order; the picture's order is that of their times.
    std::sort(times.begin(), times.end());
    const double period = 1.0 / framesPerSecond;
    timeline.frames = int(times.size());
    // At 60 fps, times of 0, 1/60 and 4/60 s span 4 periods and so call for 5 frames; 3 are there,
    // 2 are missing. The step of 3 periods counts as one gap of 50 ms. More frames than the rate
    // calls for give 0, not a negative number.
    timeline.missing = std::max(0, int(std::lround((times.back() - times.front()) / period)) + 1 - timeline.frames);
    for (std::size_t i = 1; i < times.size(); ++i) {
        const double step = times[i] - times[i - 1];
        if (step > 1.5 * period)
            ++timeline.gaps;
        timeline.longestGapMs = std::max(timeline.longestGapMs, step * 1000);
    }
    return timeline;
}

// Does nothing for a process that has ended, so stop() followed by the destructor is fine.
// Otherwise it blocks for at most about graceMs plus 5 s.
void endProcess(QProcess& process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

AppUnderTest::AppUnderTest(const QString& devices, const QString& binary)
    : m_devices(devices)
    , m_binary(binary.isEmpty() ? QStringLiteral(PIXMOTH_APP_BINARY) : binary)
{
    // Made here and not in launch(), so a bench can put files into the save folder before the app
    // starts.
    QDir(m_home.path()).mkpath(QStringLiteral("Videos/Pixmoth Mirror"));
}

AppUnderTest::~AppUnderTest()
{
    stop();
}

QString AppUnderTest::saveFolder() const
{
    return m_home.filePath(QStringLiteral("Videos/Pixmoth Mirror"));
}

void AppUnderTest::launch()
{
    QProcessEnvironment env = m_home.environment();
    env.insert(QStringLiteral("PIXMOTH_DEMO_DEVICES"), m_devices);
    // No adb server of its own: one would outlive the bench.
    env.insert(QStringLiteral("PIXMOTH_ADB"), QString());
    // Inserted after the defaults, so setEnvironment() can replace them; the platform choice below
    // comes later still and wins when DISPLAY is empty.
    env.insert(m_extra);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Goes into a file, so the app's output neither mixes with the figures nor fills a pipe that
    // nobody reads.
    m_process.setStandardOutputFile(m_home.filePath(QStringLiteral("app-output.txt")));
    m_process.start(m_binary, {});
    if (!m_process.waitForStarted())
        fail(QStringLiteral("the app did not start"));
}

void AppUnderTest::start()
{
    // The port is fixed, so a program already listening there would answer the later wait and be
    // measured in place of the new app.
    if (waitForPort(port, 100))
        fail(QStringLiteral("port %1 is taken; run the bench in a network namespace of its own").arg(port));
    launch();
    if (!waitForPort(port, 30000))
        fail(QStringLiteral("the app did not start listening on port %1").arg(port));
}

void AppUnderTest::stop()
{
    endProcess(m_process, 20000);
}

// A status other than 200 gives an empty array, which parses to an empty JSON object: the polls
// below then see false and 0 and go on trying.
QByteArray AppUnderTest::status()
{
    const HttpReply reply = request(port, "GET", "/status");
    return reply.status == 200 ? reply.body : QByteArray();
}

void AppUnderTest::waitForStatus(
    int timeoutMs, int pollMs, const std::function<bool(const QJsonObject&)>& holds, const QString& failure)
{
    QElapsedTimer timer;
    timer.start();
    // Checked only between polls, so a slow reply can stretch the wait beyond timeoutMs.
    while (timer.elapsed() < timeoutMs) {
        if (holds(QJsonDocument::fromJson(status()).object()))
            return;
        settle(pollMs);
    }
    fail(failure);
}

void AppUnderTest::post(const QByteArray& path)
{
    const HttpReply reply = request(port, "POST", path);
    if (reply.status != 200)
        fail(QStringLiteral("POST %1 answered %2: %3")
                 .arg(QString::fromLatin1(path))
                 .arg(reply.status)
                 .arg(QString::fromUtf8(reply.body)));
}

void AppUnderTest::waitUntilMirroring(int timeoutMs)
{
    waitForStatus(
        timeoutMs, 100,
        [](const QJsonObject& state) {
            return state.value(QStringLiteral("connected")).toBool()
                && state.value(QStringLiteral("width")).toInt() > 0;
        },
        QStringLiteral("the app did not start mirroring the synthetic device"));
}

void AppUnderTest::startRecording()
{
    post("/record/start");
    waitForStatus(
        10000, 50, [](const QJsonObject& state) { return state.value(QStringLiteral("recording")).toBool(); },
        QStringLiteral("the recording did not start"));
}

void AppUnderTest::stopRecording()
{
    post("/record/stop");
    waitForStatus(
        30000, 50,
        [](const QJsonObject& state) {
            // The end of recording alone is not enough, since callers read the file name next.
            return !state.value(QStringLiteral("recording")).toBool()
                && state.value(QStringLiteral("lastFile")).isString();
        },
        QStringLiteral("the recording did not finish"));
}

Child::~Child()
{
    endProcess(process, 10000);
}

bool startNginx(Child& web, const QString& binary, const QString& prefix, quint16 port, int connections,
    const QString& http, const QString& server)
{
    const QDir dir(prefix);
    dir.mkpath(QStringLiteral("logs"));
    dir.mkpath(QStringLiteral("tmp"));
    QFile conf(dir.filePath(QStringLiteral("nginx.conf")));
    // With daemon off, nginx stays in the process started here, so ending web.process ends it. The
    // pid, log and temp paths lie below the prefix, so the system's own folders are not needed.
    // The texts go in through one arg() call, so a %1 inside http or server is left alone.
    const QByteArray text
        = QStringLiteral("daemon off;\nworker_processes 1;\npid %1/nginx.pid;\nerror_log %1/logs/error.log;\n"
                         "events { worker_connections %2; }\n"
                         "http { access_log off;%3\n"
                         "  client_body_temp_path %1/tmp; proxy_temp_path %1/tmp; fastcgi_temp_path %1/tmp;\n"
                         "  uwsgi_temp_path %1/tmp; scgi_temp_path %1/tmp;\n"
                         "  server { listen 127.0.0.1:%4; %5 } }\n")
              .arg(prefix, QString::number(connections), http, QString::number(port), server)
              .toUtf8();
    if (!conf.open(QIODevice::WriteOnly) || conf.write(text) != text.size())
        return false;
    conf.close();
    web.process.setProcessChannelMode(QProcess::ForwardedChannels);
    web.process.start(binary, { QStringLiteral("-p"), prefix, QStringLiteral("-c"), conf.fileName() });
    return web.process.waitForStarted() && waitForPort(port, 10000);
}

} // namespace bench
