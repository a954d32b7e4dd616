/*
 * Runs the built app in a home of its own and watches it from outside: its output, its listening
 * port and its answers over HTTP. start waits for a free port, launches the process and makes sure
 * that the listener is this process before it asks for /status; on failure the reason is left in
 * m_error. Output is drained into m_output and m_errorOutput, and the destructor turns warnings
 * found in the latter into test failures. Changes to the environment count only if made before
 * start.
 */
#include "support/AppProcess.h"

#include "support/HttpTestClient.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/prctl.h>

namespace pixmoth::test {

namespace {

bool portAnswers(quint16 port)
{
    RawClient probe;
    return probe.connect(port);
}

} // namespace

AppProcess::AppProcess()
    : m_environment(m_home.environment())
{
    QDir(m_home.path()).mkpath(QStringLiteral("Videos"));
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The desktop's settings store (GTK's folder chooser writes to it) needs a session bus, which
    // a test run has none of.
    m_environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    // No adb server of its own: one would outlive the test. A test names a stand-in's port.
    m_environment.insert(QStringLiteral("PIXMOTH_ADB"), QString());
}

AppProcess::~AppProcess()
{
    if (m_process.state() != QProcess::NotRunning)
        kill();
    for (const QString& line : complaints(errorOutput()))
        ADD_FAILURE() << "the app printed on standard error: " << line.toStdString();
}

QStringList AppProcess::complaints(const QString& errorOutput)
{
    QStringList lines;
    for (const QString& line : errorOutput.split(u'\n'))
        if (line.contains(QLatin1String("CRITICAL")) || line.contains(QLatin1String("WARNING")))
            lines << line;
    return lines;
}

bool AppProcess::waitForFreePort()
{
    if (waitUntil([] { return !portAnswers(port); }, std::chrono::seconds(120)))
        return true;
    m_error = QStringLiteral("port %1 stays taken by another program").arg(port);
    return false;
}

// The environment is copied into the process here. The death signal is set in the child between
// fork and exec and, on Linux, follows the thread that forked, so this has to be called from a
// thread that lives as long as the app is needed.
bool AppProcess::launch()
{
    m_process.setProcessEnvironment(m_environment);
    m_process.setWorkingDirectory(m_home.path());
    // A test killed for taking too long takes its app with it, so that no app is left on the port.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start(QStringLiteral(PIXMOTH_APP_BINARY), m_arguments);
    if (m_process.waitForStarted(10000))
        return true;
    m_error = QStringLiteral("the app did not start: ") + m_process.errorString();
    return false;
}

bool AppProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

bool AppProcess::start(std::chrono::milliseconds timeout)
{
    // Other programs on this machine may take the port between our check and our bind; then
    // the app says so on its first line and we try again after a pause of random length.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!waitForFreePort() || !launch())
            return false;
        // Three things can end the wait early: the app exited, it printed its [HTTP] line, or it
        // holds the port. The line may also report a port already taken, so ownership is checked
        // again afterwards.
        const bool listening = waitUntil(
            [&] { return !isRunning() || output().contains(QLatin1String("[HTTP] ")) || ownsListeningPort(); },
            timeout);
        if (!isRunning()) {
            m_error = QStringLiteral("the app exited early: ") + output();
            return false;
        }
        if (!listening) {
            m_error = QStringLiteral("the app did not listen on %1").arg(port);
            return false;
        }
        if (ownsListeningPort())
            break;
        kill();
        // The old [HTTP] line would end the next wait at once.
        m_output.clear();
        QTest::qWait(100 + QRandomGenerator::global()->bounded(900));
    }
    if (!ownsListeningPort()) {
        m_error = QStringLiteral("another program kept taking port %1").arg(port);
        return false;
    }
    if (waitUntil([&] { return exchange(port, requestBytes("GET", "/status")).status == 200; }, timeout))
        return true;
    m_error = QStringLiteral("GET /status was not answered");
    return false;
}

bool AppProcess::ownsListeningPort() const
{
    // The socket listening on 127.0.0.1:port, found by its inode among the process's descriptors.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QByteArray inode;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Field 3 is the state, 0A for listening, and field 9 the inode. Without the state check a
        // connection accepted on the same port would match too.
        if (fields.size() > 9 && fields[1] == local && fields[3] == "0A")
            inode = fields[9];
    }
    if (inode.isEmpty())
        return false;
    const QString socketLink = QStringLiteral("socket:[%1]").arg(QString::fromLatin1(inode));
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(m_process.processId()));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget().endsWith(socketLink) || QFile::symLinkTarget(fd.filePath()) == socketLink)
            return true;
    }
    return false;
}

// SIGTERM lets the app shut down by itself. False means it was still running after 30 seconds; the
// destructor then kills it.
bool AppProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
}

// Standard error is drained after the end, so last words reach m_errorOutput, which a retry in
// start does not clear.
void AppProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(10000);
    errorOutput();
}

bool AppProcess::waitUntilMirroring(std::chrono::milliseconds timeout)
{
    return waitUntil(
        [] {
            const QJsonObject status = exchange(port, requestBytes("GET", "/status")).json().object();
            return status.value(QStringLiteral("connected")).toBool();
        },
        timeout);
}

QString AppProcess::saveFolder() const
{
    return m_home.filePath(QStringLiteral("Videos/Pixmoth Mirror"));
}

// Gives the standard output gathered so far, not just what is new: start looks for text that may
// have come in an earlier read. Standard error is drained along the way.
QString AppProcess::output()
{
    m_output += m_process.readAllStandardOutput();
    errorOutput();
    return QString::fromUtf8(m_output);
}

void AppProcess::markQtMessages()
{
    m_environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
        QStringLiteral("%{if-warning}WARNING: %{endif}%{if-critical}CRITICAL: %{endif}%{message}"));
}

// Passes new bytes on to the test's own standard error and keeps them, so a warning read early is
// still there for the destructor.
QString AppProcess::errorOutput()
{
    const QByteArray more = m_process.readAllStandardError();
    if (!more.isEmpty()) {
        std::fwrite(more.constData(), 1, size_t(more.size()), stderr);
        m_errorOutput += more;
    }
    return QString::fromUtf8(m_errorOutput);
}

} // namespace pixmoth::test
