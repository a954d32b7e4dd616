/*
 * Runs a dbus-daemon of its own from a configuration written into a temporary folder. start()
 * writes the file, launches the daemon and reads the bus address from its standard output;
 * connect() needs that address, so it comes after a successful start(). The destructor closes the
 * connections handed out by connect() before it ends the daemon.
 */
#include "support/PrivateSessionBus.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace pixmoth::test {

PrivateSessionBus::PrivateSessionBus(Services services)
    : m_services(services)
    , m_scratch(QDir::tempPath() + QStringLiteral("/pixmoth-bus-XXXXXX"))
{
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Qt keeps named connections in a process-wide table, so they would outlive this object if not
    // closed by name.
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        // A gentle end lets the services it started see the bus go and leave too.
        m_daemon.terminate();
        // Gives the daemon five seconds to leave after SIGTERM before killing it.
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }
}

bool PrivateSessionBus::start()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is not installed");
        return false;
    }
    // For Services::none the only service folder is the scratch folder, into which no service file
    // is written, so the bus finds nothing to start.
    const QString serviceDirs = m_services == Services::installed ? QStringLiteral("<standard_session_servicedirs/>")
                                                                  : QStringLiteral("<servicedir>%1</servicedir>").arg(m_scratch.path());
    QFile config(m_scratch.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%1</listen>
  <auth>EXTERNAL</auth>
  %2
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                     .arg(m_scratch.path(), serviceDirs)
                     .toUtf8());
    // Closing flushes the text to disk; the daemon reads the file as soon as it starts.
    config.close();
    // Services it starts must not publish themselves on the test's X display, where later
    // programs would find them gone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_daemon.setProcessEnvironment(environment);
    // With --nofork the daemon stays the very process that m_daemon watches and can end. The 1 is
    // the descriptor for the address, standard output.
    m_daemon.start(daemon,
        { QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    // The daemon prints its address once it listens, so a complete line also means that clients
    // can connect.
    if (!m_daemon.waitForStarted() || !waitUntil([&] { return m_daemon.canReadLine(); })) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + QString::fromUtf8(m_daemon.readAllStandardError());
        return false;
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

QDBusConnection PrivateSessionBus::connect(const QString& name)
{
    // Remembered for the destructor, whether or not the connection succeeds.
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace pixmoth::test
