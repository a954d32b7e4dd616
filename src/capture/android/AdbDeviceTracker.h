#pragma once

#include "capture/android/AdbDeviceList.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pixmoth::capture::android {

class AdbConnection;

struct AdbServerSettings {
    std::uint16_t port = 5037;
    // The adb program that starts a server when none answers: a name looked up in PATH or a path.
    // Empty: never start one.
    QString adbProgram = QStringLiteral("adb");
    // Recordings store the phone's own H.264; false encodes them again from the decoded picture.
    bool storePhoneStream = true;
};

// ANDROID_ADB_SERVER_PORT, PIXMOTH_ADB naming the adb program (set but empty: start none), and
// PIXMOTH_PHONE_RECORDING=encode to encode recordings again.
AdbServerSettings adbServerSettingsFromEnvironment();

// Keeps one device list connection to the adb server open and publishes each list it pushes.
// Without a server it starts one once (adb start-server) and keeps asking. The connection lives
// on a thread of its own; the list and the signals belong to the main thread.
class AdbDeviceTracker : public QObject {
    Q_OBJECT

public:
    explicit AdbDeviceTracker(AdbServerSettings settings, QObject* parent = nullptr);
    ~AdbDeviceTracker() override;

    const AdbServerSettings& settings() const { return m_settings; }
    // The phones the server lists now, in its order.
    const std::vector<AdbDeviceEntry>& entries() const { return m_entries; }
    // The phone's name as listed, or as it was last listed: adb names a phone only while it may
    // be used.
    QString nameOf(const AdbDeviceEntry& entry) const;

Q_SIGNALS:
    // A phone appeared or changed its state.
    void phoneConnected();
    // A phone went away or can no longer be mirrored.
    void phoneDisconnected();

private:
    void run();
    void track();
    // Worker thread: false when stopping.
    bool waitFor(std::chrono::milliseconds delay);
    void startServerOnce();
    void publish(std::vector<AdbDeviceEntry> entries);
    void apply(const std::vector<AdbDeviceEntry>& entries);

    const AdbServerSettings m_settings;
    std::vector<AdbDeviceEntry> m_entries;
    QHash<QString, QString> m_names;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    AdbConnection* m_connection = nullptr;
    bool m_serverStarted = false;
    bool m_missingReported = false;
    bool m_watching = false;
    QString m_lastProblem;
    std::thread m_thread;
};

} // namespace pixmoth::capture::android
