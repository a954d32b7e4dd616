#pragma once

#include "support/AppHome.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>

namespace pixmoth::test {

// The built application running headless with a home, XDG folders and TMPDIR of its own. What it
// prints on standard error is passed on; a line with CRITICAL or WARNING in it fails the test.
class AppProcess {
public:
    static constexpr quint16 port = 7777;

    AppProcess();
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    QProcessEnvironment& environment() { return m_environment; }
    // Command-line arguments for the next launch.
    void setArguments(const QStringList& arguments) { m_arguments = arguments; }

    // Waits for the port to be free (another program may hold it for a while), starts the
    // app and waits until GET /status answers. False, with a reason in error(), on failure.
    bool start(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The two halves of start() without the wait for the service.
    bool waitForFreePort();
    bool launch();
    bool isRunning() const;
    // Whether this app (not another program) is the one listening on the port.
    bool ownsListeningPort() const;
    // SIGTERM and wait for the exit.
    bool stop();
    // SIGKILL and wait.
    void kill();
    // Waits until GET /status says a device is mirrored.
    static bool waitUntilMirroring(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    QString home() const { return m_home.path(); }
    // The default save folder of a fresh home.
    QString saveFolder() const;
    QString output(); // standard output so far
    QString errorOutput(); // standard error so far
    // Qt's own warnings carry their kind from the next launch on, so that they count as complaints.
    void markQtMessages();
    QString error() const { return m_error; }
    qint64 pid() const { return m_process.processId(); }

    // The lines of a process's standard error that warn or complain: a normal run prints none.
    static QStringList complaints(const QString& errorOutput);

private:
    AppHome m_home;
    QProcessEnvironment m_environment;
    QStringList m_arguments;
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errorOutput;
    QString m_error;
};

} // namespace pixmoth::test
