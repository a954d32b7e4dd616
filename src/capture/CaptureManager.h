#pragma once

#include "capture/CaptureLayer.h"
#include "capture/CaptureRetry.h"
#include "core/DelayedJob.h"
#include "core/JobScheduler.h"

#include <QMetaObject>
#include <QObject>
#include <QSizeF>
#include <QVariantList>
#include <memory>
#include <vector>

namespace pixmoth::capture {

class CaptureJobQueue;

// Finds mirrorable devices, keeps the selection and runs the one capture session. Main thread;
// the session's blocking starts and stops run on its own capture-job worker, whose results are
// posted back.
class CaptureManager : public QObject {
    Q_OBJECT

    // For views: each entry is a map with "uniqueID", "localizedName" and "modelID".
    Q_PROPERTY(QVariantList devices READ deviceEntries NOTIFY devicesChanged)
    Q_PROPERTY(QString selectedDeviceID READ selectedDeviceID WRITE selectDeviceByID NOTIFY selectedDeviceChanged)
    Q_PROPERTY(QString selectedDeviceName READ selectedDeviceName NOTIFY selectedDeviceChanged)
    Q_PROPERTY(bool hasSelectedDevice READ hasSelectedDevice NOTIFY selectedDeviceChanged)
    // The sound source paired with the selected device; empty when it has none.
    Q_PROPERTY(QString selectedDeviceSoundName READ selectedDeviceSoundName NOTIFY selectedDeviceSoundNameChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    // A device with a sound source is mirrored: recordings can carry its sound.
    Q_PROPERTY(bool mirrorsSound READ mirrorsSound NOTIFY mirrorsSoundChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(qint64 refreshRate READ refreshRate NOTIFY refreshRateChanged)
    // The device's refresh rate is known (it is 0 while it is not).
    Q_PROPERTY(bool hasRefreshRate READ hasRefreshRate NOTIFY refreshRateChanged)
    Q_PROPERTY(QSizeF frameSize READ frameSize NOTIFY frameSizeChanged)
    Q_PROPERTY(pixmoth::capture::CaptureSession* session READ session CONSTANT)

public:
    static constexpr int firstRefreshDelayMs = 0;
    static constexpr int connectRefreshDelayMs = 500;
    static constexpr int formatRecheckDelayMs = 1000;

    // Scans for devices once the event loop runs: after the window is built, before its first
    // frame, so a device present at start shows at once. Its delayed jobs (that scan, rescans
    // after a hot-plug, retries, the format's second read) run through `scheduler`.
    explicit CaptureManager(std::shared_ptr<CaptureLayer> layer,
        std::shared_ptr<core::JobScheduler> scheduler = core::mainThreadScheduler(), QObject* parent = nullptr);
    ~CaptureManager() override;

    const std::vector<CaptureDevicePtr>& devices() const { return m_devices; }
    CaptureDevicePtr selectedDevice() const { return m_selectedDevice; }
    // Notifies on every assignment.
    void setSelectedDevice(CaptureDevicePtr device);
    bool isRunning() const { return m_isRunning; }
    bool mirrorsSound() const { return m_isRunning && !m_selectedDeviceSoundName.isEmpty(); }
    // A stop has been asked for and is not done yet: the session is on its way out.
    bool isStopping() const { return m_stopsPending > 0; }
    QString statusMessage() const { return m_statusMessage; }
    qint64 refreshRate() const { return m_refreshRate; }
    bool hasRefreshRate() const { return m_refreshRate >= 1; }
    QSizeF frameSize() const { return m_frameSize; }
    CaptureSession* session() const { return m_session; }
    MovieFileOutputPtr movieOutput() const { return m_movieOutput; }
    CaptureDeviceInputPtr currentInput() const { return m_currentInput; }
    CaptureLayer* layer() const { return m_layer.get(); }

    QVariantList deviceEntries() const;
    QString selectedDeviceID() const;
    QString selectedDeviceName() const;
    bool hasSelectedDevice() const { return m_selectedDevice != nullptr; }
    QString selectedDeviceSoundName() const { return m_selectedDeviceSoundName; }
    // Selects the listed device with this uniqueID; notifies only when the selection changes.
    void selectDeviceByID(const QString& uniqueID);

    Q_INVOKABLE void startMirroring(const pixmoth::capture::CaptureDevicePtr& device);
    Q_INVOKABLE void stopMirroring();
    // For views reacting to a new selection: mirrors the selected device, or stops without one.
    Q_INVOKABLE void mirrorSelectedDevice();
    void refreshFormat();
    void refreshDevices();

Q_SIGNALS:
    void devicesChanged();
    void selectedDeviceChanged();
    void selectedDeviceSoundNameChanged();
    void isRunningChanged();
    void mirrorsSoundChanged();
    void statusMessageChanged();
    void refreshRateChanged();
    void frameSizeChanged();

private:
    void observeDeviceChanges();
    void observeFormatChanges();
    void setRunning(bool running);
    void setStatusMessage(const QString& message);
    void setFrameSize(QSizeF size);
    void setRefreshRate(qint64 rate);
    // A device's sound can come and go while it stays selected (its sound card is found later).
    void updateSelectedDeviceSoundName();
    // A refused or failed device is tried again with backoff, and at once when it reconnects.
    void mirroringFailed(const QString& description);
    void scheduleRetry();
    void cancelRetry();
    void retryNow();

    std::shared_ptr<CaptureLayer> m_layer;
    std::vector<CaptureDevicePtr> m_devices;
    CaptureDevicePtr m_selectedDevice;
    QString m_selectedDeviceSoundName;
    bool m_isRunning = false;
    QString m_statusMessage;
    qint64 m_refreshRate = 0;
    QSizeF m_frameSize{ 0, 0 };
    CaptureSession* m_session = nullptr;
    MovieFileOutputPtr m_movieOutput;
    CaptureDeviceInputPtr m_currentInput;
    std::vector<QMetaObject::Connection> m_observations;
    QMetaObject::Connection m_formatObserver;
    std::unique_ptr<CaptureJobQueue> m_jobs;
    CaptureRetry m_retry;
    std::shared_ptr<core::JobScheduler> m_scheduler;
    core::DelayedJob m_retryJob;
    // The device whose start failed and is to be tried again; empty when none is.
    QString m_retryDeviceID;
    int m_startsPending = 0;
    int m_stopsPending = 0;
    // The device the session runs or is starting for; empty once a stop was asked for.
    QString m_mirroredDeviceID;
};

} // namespace pixmoth::capture
