#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace pixmoth::test {

// A D-Bus session bus of the test's own, gone with the object.
class PrivateSessionBus {
public:
    // `installed`: the bus starts the services installed on the machine when asked for them (the
    // accessibility bus, for one); `none`: nothing answers but what the test registers.
    enum class Services { none, installed };

    explicit PrivateSessionBus(Services services = Services::none);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // False, with the reason in error(), when no bus could be started.
    bool start();
    QString address() const { return m_address; }
    QString error() const { return m_error; }
    // A connection of the test to this bus, closed with the bus.
    QDBusConnection connect(const QString& name);

private:
    Services m_services;
    // D-Bus addresses take no spaces, which the default template (the application name) has.
    QTemporaryDir m_scratch;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
    QStringList m_connections;
};

} // namespace pixmoth::test
