#pragma once

#include "capture/synthetic/SyntheticCaptureDevice.h"
#include "capture/synthetic/SyntheticDeviceEntry.h"
#include "core/DelayedJob.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <memory>
#include <vector>

namespace pixmoth::capture::synthetic {

// The synthetic devices named by a PIXMOTH_DEMO_DEVICES value: an inline list separated by ';',
// or '@' and a file with one entry per line that is watched, so that a line appearing or
// disappearing is a device connecting or disconnecting. Main thread.
class SyntheticDeviceList : public QObject {
    Q_OBJECT

public:
    explicit SyntheticDeviceList(const QString& setting,
        std::shared_ptr<core::JobScheduler> scheduler = core::mainThreadScheduler(), QObject* parent = nullptr);
    ~SyntheticDeviceList() override;

    const std::vector<std::shared_ptr<SyntheticCaptureDevice>>& devices() const { return m_devices; }
    // The watched file, empty for an inline list.
    QString watchedPath() const { return m_path; }

Q_SIGNALS:
    void deviceConnected();
    void deviceDisconnected();

private:
    void readFile();
    void watchFile();
    void apply(const SyntheticDeviceEntries& parsed);

    QString m_path;
    QFileSystemWatcher m_watcher;
    // Editors write a file in several steps; read it once they are done.
    core::DelayedJob m_settle;
    QSet<QString> m_reported;
    bool m_reportedUnreadable = false;
    std::vector<std::shared_ptr<SyntheticCaptureDevice>> m_devices;
};

} // namespace pixmoth::capture::synthetic
