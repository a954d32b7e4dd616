/*
 * Turns device scans into a list and a selection, and turns a start request into a running session
 * whose size, rate, sound and status reach views through change signals. A start wires input and
 * output on the calling thread, then queues the blocking call; its result comes back through
 * postToMainThread and is checked against m_mirroredDeviceID, since a stop or another start may
 * have come between. Two counters of pending starts and stops, changed outside the worker, cover
 * the time when the session's own state lags behind the request. Failures lead to a delayed retry
 * that goes through the same start path.
 */
#include "capture/CaptureManager.h"

#include "capture/CaptureJobQueue.h"
#include "capture/DeviceDiscovery.h"
#include "capture/FormatTracking.h"
#include "core/DiagnosticLine.h"
#include "core/MainThread.h"

#include <QPointer>
#include <QVariantMap>

namespace pixmoth::capture {

// The scheduler argument is moved into m_scheduler, so m_retryJob is built from the member. That
// works because the header declares m_scheduler before m_retryJob; keep that order.
CaptureManager::CaptureManager(
    std::shared_ptr<CaptureLayer> layer, std::shared_ptr<core::JobScheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_layer(std::move(layer))
    , m_statusMessage(QString::fromUtf16(lookingForDevicesText))
    , m_scheduler(std::move(scheduler))
    , m_retryJob(m_scheduler)
{
    m_session = m_layer->makeSession(this);
    m_jobs = std::make_unique<CaptureJobQueue>();
    connect(m_session, &CaptureSession::runtimeError, this,
        [this](const CaptureDeviceInputPtr& input, const QString& description) {
            // A failure of an input mirroring has moved on from is old news.
            if (input && input == m_currentInput)
                mirroringFailed(description);
        });

    m_scheduler->schedule(std::chrono::milliseconds(firstRefreshDelayMs), this, [this] { refreshDevices(); });
    observeDeviceChanges();
}

CaptureManager::~CaptureManager()
{
    // Disconnected by hand because QObject's own cleanup runs only after this class's members are
    // gone, and a signal in between would reach a half-destroyed manager.
    for (const auto& observation : m_observations)
        disconnect(observation);
    disconnect(m_formatObserver);
    // Joins the worker while the session (a child) still exists.
    m_jobs.reset();
}

void CaptureManager::observeDeviceChanges()
{
    QPointer<CaptureManager> self(this);
    // A new device is scanned for only after connectRefreshDelayMs, while a lost one triggers a
    // scan without that delay.
    const auto connected = connect(m_layer.get(), &CaptureLayer::deviceWasConnected, this, [this] {
        m_scheduler->schedule(std::chrono::milliseconds(connectRefreshDelayMs), this, [this] { refreshDevices(); });
    });
    const auto disconnected = connect(m_layer.get(), &CaptureLayer::deviceWasDisconnected, this,
        [self] { core::postToMainThread(self, [](CaptureManager& manager) { manager.refreshDevices(); }); });
    m_observations = { connected, disconnected };
}

void CaptureManager::refreshDevices()
{
    const auto muxed = m_layer->discoverDevices(MediaType::muxed);
    const auto video = m_layer->discoverDevices(MediaType::video);
    auto found = screenDevices(mergeDevices(muxed, video));

    core::printDiagnostic(QStringLiteral("[CMIO] Muxed devices: ") + renderList(deviceTexts(muxed, deviceLabel)));
    core::printDiagnostic(QStringLiteral("[CMIO] Video external: ") + renderList(deviceTexts(video, deviceLabel)));
    core::printDiagnostic(
        QStringLiteral("[CMIO] Screen devices: ") + renderList(deviceTexts(found, &CaptureDevice::localizedName)));

    m_devices = std::move(found);
    Q_EMIT devicesChanged();

    // The selection is matched by uniqueID, so a device that is still listed keeps its selection
    // without a signal. Otherwise the first listed device takes over, or none when the list is
    // empty. The new list must be in place before this.
    if (!m_selectedDevice || !containsDevice(m_devices, m_selectedDevice->uniqueID()))
        setSelectedDevice(m_devices.empty() ? nullptr : m_devices.front());

    updateSelectedDeviceSoundName();
    // The status is set before the retry below, because a retry that is refused at once writes its
    // own message, which would otherwise be overwritten here.
    const QString waiting = m_layer->waitingDeviceStatus();
    setStatusMessage(waiting.isEmpty() ? discoveryStatus(m_devices) : waiting);
    // A refused device that is (back) in the list may be free now.
    if (!m_retryDeviceID.isEmpty() && containsDevice(m_devices, m_retryDeviceID))
        retryNow();
}

void CaptureManager::setSelectedDevice(CaptureDevicePtr device)
{
    m_selectedDevice = std::move(device);
    // A pending retry survives only if the same device is selected again; any other choice drops
    // it along with its grown delay.
    if (!m_selectedDevice || m_selectedDevice->uniqueID() != m_retryDeviceID)
        cancelRetry();
    Q_EMIT selectedDeviceChanged();
    updateSelectedDeviceSoundName();
}

void CaptureManager::updateSelectedDeviceSoundName()
{
    const QString name = m_selectedDevice ? m_selectedDevice->soundSourceName() : QString();
    // Refreshes and format reads call this repeatedly, so an unchanged name must stay silent.
    // mirrorsSound is derived from the name, hence the second signal.
    if (name == m_selectedDeviceSoundName)
        return;
    m_selectedDeviceSoundName = name;
    Q_EMIT selectedDeviceSoundNameChanged();
    Q_EMIT mirrorsSoundChanged();
}

QVariantList CaptureManager::deviceEntries() const
{
    QVariantList entries;
    for (const auto& device : m_devices) {
        entries << QVariantMap{
            { QStringLiteral("uniqueID"), device->uniqueID() },
            { QStringLiteral("localizedName"), device->localizedName() },
            { QStringLiteral("modelID"), device->modelID() },
        };
    }
    return entries;
}

QString CaptureManager::selectedDeviceID() const
{
    return m_selectedDevice ? m_selectedDevice->uniqueID() : QString();
}

QString CaptureManager::selectedDeviceName() const
{
    return m_selectedDevice ? m_selectedDevice->localizedName() : QString();
}

void CaptureManager::selectDeviceByID(const QString& uniqueID)
{
    if (m_selectedDevice && m_selectedDevice->uniqueID() == uniqueID)
        return;
    // An ID that is not in the list leaves the selection as it is and emits nothing.
    for (const auto& device : m_devices) {
        if (device->uniqueID() == uniqueID) {
            setSelectedDevice(device);
            return;
        }
    }
}

void CaptureManager::mirrorSelectedDevice()
{
    if (m_selectedDevice)
        startMirroring(m_selectedDevice);
    else
        stopMirroring();
}

void CaptureManager::startMirroring(const CaptureDevicePtr& device)
{
    if (!device)
        return;
    // Already mirrored, or on its way: starting again would stop the session under a recording
    // that has just begun, and say "not running" to a start that /status had let through.
    if (m_mirroredDeviceID == device->uniqueID())
        return;
    // When switching devices, the old session's stop is queued before the new start. Its result
    // resets size and rate to 0 and must not land after the new start's result, which fills them
    // in.
    stopMirroring();

    // Only the timer is stopped. The attempt count stays, so repeated failures keep lengthening
    // the delay.
    m_retryJob.stop();
    auto made = m_layer->makeDeviceInput(device);
    if (const auto* error = std::get_if<QString>(&made)) {
        // Set before mirroringFailed, which would otherwise fall back to the device of
        // m_currentInput, and that can still be the previous one.
        m_retryDeviceID = device->uniqueID();
        mirroringFailed(*error);
        return;
    }
    auto input = std::get<CaptureDeviceInputPtr>(std::move(made));

    // One session serves every device in turn, so the previous input and output are taken out
    // before the new ones are tested against it.
    for (const auto& old : m_session->inputs())
        m_session->removeInput(old);
    for (const auto& old : m_session->outputs())
        m_session->removeOutput(old);

    // This refusal ends the start without scheduling a retry.
    if (!m_session->canAddInput(input)) {
        setStatusMessage(QStringLiteral("This device can't be mirrored"));
        return;
    }
    m_session->addInput(input);
    m_currentInput = input;

    auto output = m_layer->makeMovieFileOutput();
    output->setMovieFragmentInterval(standardMovieFragmentInterval);
    // A refused output does not end the start: the picture can still be mirrored without it.
    if (m_session->canAddOutput(output)) {
        m_session->addOutput(output);
        m_movieOutput = output;
        core::printDiagnostic(QStringLiteral("[CaptureManager] MovieFileOutput added to session OK"));
    } else {
        core::printDiagnostic(QStringLiteral("[CaptureManager] ERROR: Cannot add MovieFileOutput to session!"));
    }

    observeFormatChanges();

    const QString mirrorName = device->localizedName();
    // The worker is joined before the session (a child of this) is destroyed.
    CaptureSession* rawSession = m_session;
    QPointer<CaptureManager> self(this);
    const QString deviceID = device->uniqueID();
    // Recorded before the job is posted, so a second request for the same device returns early and
    // the result can tell whether it is still wanted.
    m_mirroredDeviceID = deviceID;
    ++m_startsPending;
    m_jobs->post([rawSession, self, mirrorName, deviceID] {
        rawSession->startRunning();
        const bool started = rawSession->isRunning();
        core::postToMainThread(self, [mirrorName, deviceID, started](CaptureManager& manager) {
            // Lowered before any return, so each path balances the increment. A count left above
            // zero would block retryNow for good.
            --manager.m_startsPending;
            // A stop asked for since is on its way: the session is not reported running.
            if (manager.m_mirroredDeviceID != deviceID)
                return;
            if (!started) {
                // Cleared before the retry is scheduled, or startMirroring would take the device
                // as already mirrored and do nothing.
                manager.m_mirroredDeviceID.clear();
                // The session says why through runtimeError.
                manager.m_retryDeviceID = deviceID;
                manager.scheduleRetry();
                return;
            }
            if (manager.m_retryDeviceID == deviceID)
                manager.cancelRetry();
            manager.setRunning(true);
            manager.setStatusMessage(QStringLiteral("Mirroring ") + mirrorName);
            manager.refreshFormat();
            // The second read costs nothing when the format is unchanged, as the size and rate
            // setters emit only on a difference.
            manager.m_scheduler->schedule(
                std::chrono::milliseconds(formatRecheckDelayMs), &manager, [&manager] { manager.refreshFormat(); });
        });
    });
}

void CaptureManager::observeFormatChanges()
{
    // Each start replaces the observer, so one format change never triggers several reads.
    disconnect(m_formatObserver);
    QPointer<CaptureManager> self(this);
    m_formatObserver = connect(m_layer.get(), &CaptureLayer::inputPortFormatDescriptionDidChange, this,
        [self](const CaptureInputPortPtr& port) {
            if (!self || !port || !self->m_currentInput)
                return;
            // The layer reports changes for ports in general; only those of the current input
            // matter.
            if (port->input() == self->m_currentInput.get())
                self->refreshFormat();
        });
}

void CaptureManager::stopMirroring()
{
    // A start still on the worker counts: the session runs once it is done.
    if (m_startsPending == 0 && !m_session->isRunning())
        return;
    // An empty ID also makes a start still on the worker discard its result when it arrives.
    m_mirroredDeviceID.clear();
    // Until the stop is done no recording may start on the session: it would end at once.
    ++m_stopsPending;
    if (m_movieOutput && m_movieOutput->isRecording())
        m_movieOutput->stopRecording();

    CaptureSession* rawSession = m_session;
    QPointer<CaptureManager> self(this);
    // Held to recognise the output this stop may clear; a later start installs another.
    MovieFileOutputPtr attached = m_movieOutput;
    m_jobs->post([rawSession, self, attached] {
        rawSession->stopRunning();
        core::postToMainThread(self, [attached](CaptureManager& manager) {
            --manager.m_stopsPending;
            manager.setRunning(false);
            manager.setFrameSize(QSizeF(0, 0));
            manager.setRefreshRate(0);
            if (manager.m_movieOutput == attached)
                manager.m_movieOutput.reset();
        });
    });
}

void CaptureManager::refreshFormat()
{
    updateSelectedDeviceSoundName();
    if (!m_currentInput)
        return;
    const CaptureDevicePtr device = m_currentInput->device();
    if (!device)
        return;
    const ActiveFormat active = device->activeFormat();

    std::vector<std::optional<FormatDescription>> portFormats;
    for (const auto& port : m_currentInput->ports()) {
        if (port)
            portFormats.push_back(port->formatDescription());
    }
    // Without a usable size the last known one is kept, whereas the rate below is always replaced.
    if (const auto size = mirroredFrameSize(portFormats, active.formatDescription))
        setFrameSize(*size);

    const double rate = deviceFrameRate(device->activeVideoMinFrameDuration(), active.videoSupportedFrameRateRanges);
    setRefreshRate(roundedFrameRate(rate));
}

void CaptureManager::mirroringFailed(const QString& description)
{
    const QString message = QStringLiteral("Couldn't start mirroring: ") + description;
    core::printDiagnostic(QStringLiteral("[CaptureManager] ") + message);
    setStatusMessage(message);
    // A refused start has already named its device; a runtime error has not, so the current input
    // supplies it.
    if (m_retryDeviceID.isEmpty() && m_currentInput && m_currentInput->device())
        m_retryDeviceID = m_currentInput->device()->uniqueID();
    // A source that failed mid-stream leaves the session running without frames.
    stopMirroring();
    scheduleRetry();
}

void CaptureManager::scheduleRetry()
{
    // One failure can be reported twice, by runtimeError and by the start's result. The pending
    // check keeps that from using up two steps of the backoff: 1000, 2000, 4000, 8000, 16000 ms,
    // then 30000, since 32000 is capped.
    if (m_retryDeviceID.isEmpty() || m_retryJob.isPending())
        return;
    m_retryJob.start(m_retry.nextDelay(), [this] { retryNow(); });
}

void CaptureManager::cancelRetry()
{
    m_retryJob.stop();
    m_retry.reset();
    m_retryDeviceID.clear();
}

void CaptureManager::retryNow()
{
    // A start under way decides for itself whether another attempt is due.
    if (m_startsPending > 0)
        return;
    m_retryJob.stop();
    // Only a device that is both selected and listed is tried. Otherwise m_retryDeviceID is kept
    // but no new timer is set here.
    if (m_selectedDevice && m_selectedDevice->uniqueID() == m_retryDeviceID
        && containsDevice(m_devices, m_retryDeviceID))
        startMirroring(m_selectedDevice);
}

void CaptureManager::setRunning(bool running)
{
    m_isRunning = running;
    Q_EMIT isRunningChanged();
    Q_EMIT mirrorsSoundChanged();
}

void CaptureManager::setStatusMessage(const QString& message)
{
    m_statusMessage = message;
    Q_EMIT statusMessageChanged();
}

void CaptureManager::setFrameSize(QSizeF size)
{
    // Width and height are compared exactly, because the == of QSizeF is approximate.
    if (size.width() == m_frameSize.width() && size.height() == m_frameSize.height())
        return;
    m_frameSize = size;
    Q_EMIT frameSizeChanged();
}

void CaptureManager::setRefreshRate(qint64 rate)
{
    if (rate == m_refreshRate)
        return;
    m_refreshRate = rate;
    Q_EMIT refreshRateChanged();
}

} // namespace pixmoth::capture
