/*
 * Follows the adb server's phone list on a worker thread and brings each list to the main thread.
 * run() repeats track() with a pause in between; track() connects, asks for the list and blocks
 * until the server pushes one or the connection ends. publish() is the crossing point: apply()
 * then compares the list with m_entries and emits the signals. m_mutex guards m_stopping and
 * m_connection, through which the destructor breaks off a wait or a blocking read. The flags about
 * the server and the last problem belong to the worker alone.
 */
#include "capture/android/AdbDeviceTracker.h"

#include "capture/android/AdbConnection.h"
#include "core/DiagnosticLine.h"
#include "core/MainThread.h"

#include <QFile>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pixmoth::capture::android {

namespace {

// How soon a lost or missing server is asked again.
constexpr std::chrono::milliseconds retryDelay{ 1000 };
// How long `adb start-server` may take before we stop waiting for it.
constexpr std::chrono::seconds startServerTimeout{ 10 };

void printLine(const QString& text)
{
    core::printDiagnostic(QStringLiteral("[Capture] ") + text);
}

// Runs `program -P port start-server` with no descriptor of ours open, so that the server it
// leaves running holds none of our sockets. Returns the child, or -1.
pid_t spawnStartServer(const QString& path, std::uint16_t port)
{
    // Both strings are built before the fork: the process has several threads, so the child must
    // not allocate, as another thread may have held the heap's lock.
    const QByteArray file = QFile::encodeName(path);
    QByteArray portText = QByteArray::number(port);
    char* argv[] = { const_cast<char*>(file.constData()), const_cast<char*>("-P"), portText.data(),
        const_cast<char*>("start-server"), nullptr };
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::closefrom(3);
        ::execv(file.constData(), argv);
        ::_exit(127);
    }
    return child;
}

} // namespace

AdbServerSettings adbServerSettingsFromEnvironment()
{
    AdbServerSettings settings;
    settings.port = adbServerPort(qgetenv("ANDROID_ADB_SERVER_PORT"));
    if (qEnvironmentVariableIsSet("PIXMOTH_ADB"))
        settings.adbProgram = qEnvironmentVariable("PIXMOTH_ADB");
    settings.storePhoneStream = qEnvironmentVariable("PIXMOTH_PHONE_RECORDING") != QLatin1String("encode");
    return settings;
}

AdbDeviceTracker::AdbDeviceTracker(AdbServerSettings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
    // Started in the body, once the members that run() uses have been constructed.
    m_thread = std::thread([this] { run(); });
}

AdbDeviceTracker::~AdbDeviceTracker()
{
    {
        // cancel() is called under the lock because track() clears m_connection under it before
        // its local connection is destroyed; the pointer cannot dangle here.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        if (m_connection)
            m_connection->cancel();
    }
    m_wake.notify_all();
    // The worker uses this object's members, so it must have ended before they are destroyed.
    m_thread.join();
}

bool AdbDeviceTracker::waitFor(std::chrono::milliseconds delay)
{
    std::unique_lock lock(m_mutex);
    // The predicate covers a stop that came before the wait, which then returns at once, and
    // wakeups without a cause.
    m_wake.wait_for(lock, delay, [this] { return m_stopping; });
    return !m_stopping;
}

void AdbDeviceTracker::run()
{
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        track();
        if (!waitFor(retryDelay))
            return;
    }
}

void AdbDeviceTracker::track()
{
    AdbConnection connection(m_settings.port);
    {
        std::lock_guard lock(m_mutex);
        // A stop that came before the connection was registered had nothing to cancel, so it has
        // to be noticed here.
        if (m_stopping)
            return;
        // This points to a local, so each return below must come after forget().
        m_connection = &connection;
    }
    const auto forget = [this] {
        std::lock_guard lock(m_mutex);
        m_connection = nullptr;
    };
    const auto report = [this](const QString& problem) {
        // A server that keeps failing the same way is said once, not every second.
        if (problem != m_lastProblem)
            printLine(problem);
        m_lastProblem = problem;
        m_watching = false;
    };

    if (!connection.connect()) {
        forget();
        if (!m_serverStarted)
            startServerOnce();
        return;
    }
    if (!connection.request("host:track-devices-l")) {
        forget();
        if (connection.failure() != AdbConnection::Failure::cancelled)
            report(QStringLiteral("The adb server refused the device list: ") + connection.error());
        return;
    }
    // A server that has answered counts as started: if it goes away later, it is asked again but
    // not launched.
    m_serverStarted = true;
    for (;;) {
        // Blocks until the next push. An empty list is still a list and is published, which
        // removes the last phone.
        const auto list = connection.readFramed();
        if (!list)
            break;
        // Said once the server has listed something, and again after a problem.
        if (!m_watching) {
            printLine(QStringLiteral("Watching the adb server on port %1 for Android phones").arg(m_settings.port));
            m_watching = true;
            m_lastProblem.clear();
        }
        AdbDeviceListParse parse = parseAdbDeviceList(*list);
        for (const QString& line : parse.oddLines)
            printLine(
                QStringLiteral("The adb server listed a line without a serial and state: \u201C%1\u201D").arg(line));
        publish(std::move(parse.entries));
    }
    forget();
    // Whatever the server listed is gone with it.
    publish({});
    if (connection.failure() != AdbConnection::Failure::cancelled)
        report(QStringLiteral("The adb server's device list ended: ") + connection.error());
}

void AdbDeviceTracker::startServerOnce()
{
    // Set before the attempt, so that a missing program or a failed start is not tried again every
    // second.
    m_serverStarted = true;
    if (m_settings.adbProgram.isEmpty())
        return;
    // A name with a slash is taken as a path as it stands; a bare name is looked up in PATH.
    const QString path = m_settings.adbProgram.contains(QLatin1Char('/'))
        ? m_settings.adbProgram
        : QStandardPaths::findExecutable(m_settings.adbProgram);
    if (path.isEmpty() || ::access(QFile::encodeName(path).constData(), X_OK) != 0) {
        if (!m_missingReported)
            printLine(QStringLiteral("Android phones need adb: install the adb package"));
        m_missingReported = true;
        return;
    }
    printLine(QStringLiteral("No adb server answers on port %1; starting one").arg(m_settings.port));
    const pid_t child = spawnStartServer(path, m_settings.port);
    if (child < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + startServerTimeout;
    // Polls every 50 ms instead of blocking in waitpid(), so that the time limit holds and the
    // destructor can end the wait early.
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            // A failed execv() shows up here too, as exit status 127.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                printLine(QStringLiteral("adb start-server failed"));
            return;
        }
        if (!waitFor(std::chrono::milliseconds(50)))
            return;
    }
}

void AdbDeviceTracker::publish(std::vector<AdbDeviceEntry> entries)
{
    // The list moves into the closure, so the two threads never share its entries.
    core::postToMainThread(QPointer<AdbDeviceTracker>(this),
        [entries = std::move(entries)](AdbDeviceTracker& tracker) { tracker.apply(entries); });
}

QString AdbDeviceTracker::nameOf(const AdbDeviceEntry& entry) const
{
    const QString listed = phoneName(entry);
    // A phone that falls back to "unauthorized" may be listed without a model; its earlier name
    // then still serves.
    return listed.isEmpty() ? m_names.value(entry.serial) : listed;
}

void AdbDeviceTracker::apply(const std::vector<AdbDeviceEntry>& entries)
{
    // Each signal goes out at most once per list, however many phones changed. "unauthorized" to
    // "device" sets only connected; "device" to "offline" sets both, being a change and a loss.
    // Phones are matched by serial, so a new order alone sets neither.
    bool connected = false;
    bool disconnected = false;
    for (const AdbDeviceEntry& entry : entries) {
        const auto before = std::find_if(
            m_entries.begin(), m_entries.end(), [&](const AdbDeviceEntry& old) { return old.serial == entry.serial; });
        if (before == m_entries.end() || !(*before == entry)) {
            connected = true;
            if (before != m_entries.end() && isMirrorable(*before) && !isMirrorable(entry))
                disconnected = true;
        }
    }
    for (const AdbDeviceEntry& old : m_entries)
        if (std::none_of(entries.begin(), entries.end(),
                [&](const AdbDeviceEntry& entry) { return entry.serial == old.serial; }))
            disconnected = true;
    // Replaced before the signals, so that a slot reading entries() or nameOf() sees the new list.
    m_entries = entries;
    // Names are added or updated but not removed, so they outlast an unplugged phone.
    for (const AdbDeviceEntry& entry : entries)
        if (const QString name = phoneName(entry); !name.isEmpty())
            m_names.insert(entry.serial, name);
    if (disconnected)
        Q_EMIT phoneDisconnected();
    if (connected)
        Q_EMIT phoneConnected();
}

} // namespace pixmoth::capture::android
