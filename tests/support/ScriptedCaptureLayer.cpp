/*
 * Stands in for the capture system with devices, inputs, outputs and a session that do what a test
 * scripts and fail the test on calls out of order. ScriptedCaptureLayer makes the parts and keeps
 * them, so that a test can reach the latest input or output and steer it. Session and outputs
 * write to one shared CaptureEventLog, which gives the order of calls across them. An output tells
 * its delegate about the end of a take from a separate thread, and the session can hold start and
 * stop calls until released, so state crossing threads sits behind mutexes or in atomics.
 */
#include "support/ScriptedCaptureLayer.h"

#include "core/MainThread.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

namespace pixmoth::test {

using namespace capture;

void CaptureEventLog::add(const QString& event)
{
    std::lock_guard lock(m_mutex);
    m_events << event;
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on adding.
QStringList CaptureEventLog::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

void CaptureEventLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

ScriptedDevice::ScriptedDevice(QString uniqueID, QString localizedName, QString modelID)
    : m_uniqueID(std::move(uniqueID))
    , m_localizedName(std::move(localizedName))
    , m_modelID(std::move(modelID))
{
}

std::shared_ptr<ScriptedDevice> makeScriptedDevice(
    const QString& uniqueID, const QString& localizedName, const QString& modelID)
{
    return std::make_shared<ScriptedDevice>(uniqueID, localizedName, modelID);
}

ScriptedDeviceInput::ScriptedDeviceInput(
    CaptureDevicePtr device, const std::vector<std::optional<FormatDescription>>& portFormats)
    : m_device(std::move(device))
{
    // One port for each entry, including entries without a format. The ports get a bare pointer to
    // this input.
    for (const auto& format : portFormats)
        m_ports.push_back(std::make_shared<ScriptedInputPort>(this, format));
}

std::vector<CaptureInputPortPtr> ScriptedDeviceInput::ports() const
{
    return { m_ports.begin(), m_ports.end() };
}

ScriptedMovieFileOutput::ScriptedMovieFileOutput(int number, std::shared_ptr<CaptureEventLog> log)
    : m_number(number)
    , m_log(std::move(log))
{
}

// Destroying the jthreads in m_threads joins them, so this waits for deliveries begun by
// stopRecording.
ScriptedMovieFileOutput::~ScriptedMovieFileOutput() = default;

void ScriptedMovieFileOutput::setMovieFragmentInterval(MediaTime interval)
{
    std::lock_guard lock(m_mutex);
    m_fragmentInterval = interval;
}

void ScriptedMovieFileOutput::setRecordsSound(bool recordsSound)
{
    std::lock_guard lock(m_mutex);
    m_recordsSound = recordsSound;
}

std::optional<bool> ScriptedMovieFileOutput::recordsSound() const
{
    std::lock_guard lock(m_mutex);
    return m_recordsSound;
}

std::optional<MediaTime> ScriptedMovieFileOutput::movieFragmentInterval() const
{
    std::lock_guard lock(m_mutex);
    return m_fragmentInterval;
}

QUrl ScriptedMovieFileOutput::recordingURL() const
{
    std::lock_guard lock(m_mutex);
    return m_url;
}

void ScriptedMovieFileOutput::startRecording(const QUrl& outputFileURL, std::shared_ptr<RecordingDelegate> delegate)
{
    // Counted and logged before any check, so refused and mistaken requests show up as well.
    ++m_startRequests;
    m_log->add(name() + QStringLiteral(".startRecording"));
    // A second start fails the test but leaves the URL and delegate of the running take alone.
    if (m_recording) {
        ADD_FAILURE() << "startRecording on " << name().toStdString() << " while it is recording";
        return;
    }
    std::optional<QString> refusal;
    {
        // Copied out so that the delegate below is called without the lock; it may call back into
        // this output.
        std::lock_guard lock(m_mutex);
        refusal = m_startRefusal;
    }
    if (refusal) {
        // A refusal is reported on the caller's own thread before startRecording returns. No file
        // is made, and the stored URL and delegate stay as they were.
        if (delegate)
            delegate->didFinishRecording(outputFileURL, capture::RecordingError{ *refusal, false });
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_url = outputFileURL;
        m_delegate = std::move(delegate);
    }
    QFile file(outputFileURL.toLocalFile());
    // Creates the file empty, or empties an existing one; appendToFile adds the content later.
    if (!file.open(QIODevice::WriteOnly))
        ADD_FAILURE() << "cannot create " << outputFileURL.toLocalFile().toStdString();
    m_recording = true;
}

void ScriptedMovieFileOutput::setRefusesStart(std::optional<QString> why)
{
    std::lock_guard lock(m_mutex);
    m_startRefusal = std::move(why);
}

void ScriptedMovieFileOutput::stopRecording()
{
    ++m_stopRequests;
    m_log->add(name() + QStringLiteral(".stopRecording"));
    bool finishes = false;
    std::optional<RecordingError> error;
    {
        std::lock_guard lock(m_mutex);
        // When this is false, the take stays open after the stop until the test calls
        // finishRecording.
        finishes = m_finishesWhenStopped && m_delegate;
        error = m_stopError;
    }
    // Called after the lock is released, because finishOnOwnThread takes the same mutex.
    if (finishes)
        finishOnOwnThread(error, false);
}

void ScriptedMovieFileOutput::setFinishesWhenStopped(bool finishes, std::optional<RecordingError> error)
{
    std::lock_guard lock(m_mutex);
    m_finishesWhenStopped = finishes;
    m_stopError = std::move(error);
}

void ScriptedMovieFileOutput::appendToFile(qint64 bytes) const
{
    QFile file(recordingURL().toLocalFile());
    if (!file.open(QIODevice::Append)) {
        ADD_FAILURE() << "cannot append to " << file.fileName().toStdString();
        return;
    }
    // The content is filler, only the size counts: 4 bytes append "xxxx".
    file.write(QByteArray(bytes, 'x'));
}

void ScriptedMovieFileOutput::finishRecording(std::optional<RecordingError> error)
{
    // Returns only after the delegate has handled the end of the take, unlike a finish caused by
    // stopRecording.
    finishOnOwnThread(std::move(error), true);
}

void ScriptedMovieFileOutput::finishOnOwnThread(std::optional<RecordingError> error, bool wait)
{
    std::shared_ptr<RecordingDelegate> delegate;
    QUrl url;
    {
        std::lock_guard lock(m_mutex);
        // Taking the delegate out allows one finish for each start; a second one finds none and
        // fails the test.
        delegate = std::move(m_delegate);
        m_delegate.reset();
        url = m_url;
    }
    if (!delegate) {
        ADD_FAILURE() << "finishRecording on " << name().toStdString() << " without a recording";
        return;
    }
    // Cleared before the delegate runs, so that a delegate may start the next take from its
    // callback.
    m_recording = false;
    m_log->add(name() + QStringLiteral(".finished"));
    // Works on copies of the delegate, URL and error, so it touches no member of the output.
    std::jthread thread([delegate, url, error] { delegate->didFinishRecording(url, error); });
    if (wait) {
        thread.join();
        return;
    }
    // A jthread joins when destroyed. Left as a local it would make stopRecording wait for the
    // delegate, so it is moved into a member.
    std::lock_guard lock(m_mutex);
    m_threads.push_back(std::move(thread));
}

ScriptedCaptureSession::ScriptedCaptureSession(std::shared_ptr<CaptureEventLog> log, QObject* parent)
    : CaptureSession(parent)
    , m_log(std::move(log))
{
}

ScriptedCaptureSession::~ScriptedCaptureSession()
{
    // Calls blocked in waitWhileHeld would otherwise have nobody left to release them.
    setHoldsCalls(false);
}

namespace {

// Takes a part out of the session; taking one it does not hold fails the test.
template <typename Part> void removeHeld(std::vector<Part>& held, const Part& part, const char* failure)
{
    // Takes out the first match only, so a part added twice is still held once.
    const auto found = std::find(held.begin(), held.end(), part);
    if (found == held.end()) {
        ADD_FAILURE() << failure;
        return;
    }
    held.erase(found);
}

} // namespace

bool ScriptedCaptureSession::canAddInput(const CaptureDeviceInputPtr& input) const
{
    return input && !m_refusesInputs;
}

void ScriptedCaptureSession::addInput(const CaptureDeviceInputPtr& input)
{
    // The input is added even after the failure is noted, so a later removeInput still finds it.
    if (m_refusesInputs)
        ADD_FAILURE() << "addInput of an input the session refuses";
    m_inputs.push_back(input);
}

void ScriptedCaptureSession::removeInput(const CaptureDeviceInputPtr& input)
{
    removeHeld(m_inputs, input, "removeInput of an input the session does not hold");
}

bool ScriptedCaptureSession::canAddOutput(const MovieFileOutputPtr& output) const
{
    return output && !m_refusesOutputs;
}

void ScriptedCaptureSession::addOutput(const MovieFileOutputPtr& output)
{
    if (m_refusesOutputs)
        ADD_FAILURE() << "addOutput of an output the session refuses";
    m_outputs.push_back(output);
}

void ScriptedCaptureSession::removeOutput(const MovieFileOutputPtr& output)
{
    removeHeld(m_outputs, output, "removeOutput of an output the session does not hold");
}

void ScriptedCaptureSession::setStartFailure(std::optional<QString> description)
{
    std::lock_guard lock(m_holdMutex);
    m_startFailure = std::move(description);
}

void ScriptedCaptureSession::startRunning()
{
    // Waits before reading the failure, so one set while the call is held still applies to it.
    waitWhileHeld();
    std::optional<QString> failure;
    {
        std::lock_guard lock(m_holdMutex);
        failure = m_startFailure;
    }
    m_log->add(QStringLiteral("startRunning"));
    if (failure) {
        m_running = false;
        // The error names the first input, or null when the session has none.
        const capture::CaptureDeviceInputPtr input = m_inputs.empty() ? nullptr : m_inputs.front();
        // Posted rather than emitted here, so that listeners get the signal on the main thread
        // even when startRunning is called on another.
        core::postToMainThread(this, [this, input, text = *failure] { Q_EMIT runtimeError(input, text); });
        return;
    }
    m_running = true;
}

void ScriptedCaptureSession::stopRunning()
{
    waitWhileHeld();
    // The state and the log change only after the hold ends, so a held stop still shows the
    // session as running.
    m_running = false;
    m_log->add(QStringLiteral("stopRunning"));
}

void ScriptedCaptureSession::attachPreview(capture::PreviewSink* sink)
{
    m_preview = sink;
    m_log->add(QStringLiteral("attachPreview"));
}

void ScriptedCaptureSession::detachPreview(capture::PreviewSink* sink)
{
    // Clears the preview only if this sink is still the attached one. If A was replaced by B,
    // detaching A late leaves B in place.
    m_preview.compare_exchange_strong(sink, nullptr);
    m_log->add(QStringLiteral("detachPreview"));
}

void ScriptedCaptureSession::setHoldsCalls(bool holds)
{
    {
        std::lock_guard lock(m_holdMutex);
        m_holds = holds;
    }
    // Wakes all waiters, as more than one call can be held at a time.
    m_holdChanged.notify_all();
}

int ScriptedCaptureSession::heldCalls() const
{
    std::lock_guard lock(m_holdMutex);
    return m_heldCalls;
}

void ScriptedCaptureSession::waitWhileHeld()
{
    std::unique_lock lock(m_holdMutex);
    // The lock is kept from here to the decrement unless the wait really blocks, so heldCalls()
    // counts blocked calls and not those passing through.
    ++m_heldCalls;
    m_holdChanged.wait(lock, [this] { return !m_holds; });
    --m_heldCalls;
}

ScriptedCaptureLayer::ScriptedCaptureLayer() = default;
ScriptedCaptureLayer::~ScriptedCaptureLayer() = default;

std::vector<CaptureDevicePtr> ScriptedCaptureLayer::discoverDevices(MediaType mediaType)
{
    ++m_discoveryCalls;
    switch (mediaType) {
    case MediaType::muxed:
        return m_muxed;
    case MediaType::video:
        return m_video;
    // Audio leaves the switch and fails the test, as no device list exists for it.
    case MediaType::audio:
        break;
    }
    ADD_FAILURE() << "discovery for a media type nobody scripted";
    return {};
}

CaptureSession* ScriptedCaptureLayer::makeSession(QObject* parent)
{
    if (m_session)
        ADD_FAILURE() << "a second capture session was made";
    m_session = new ScriptedCaptureSession(m_log, parent);
    return m_session;
}

bool ScriptedCaptureLayer::isScripted(const QString& uniqueID) const
{
    const auto has = [&](const std::vector<CaptureDevicePtr>& list) {
        return std::any_of(list.begin(), list.end(), [&](const auto& d) { return d->uniqueID() == uniqueID; });
    };
    // An error or port formats set for an ID are enough; the device need not be in a list that
    // discovery returns.
    return has(m_muxed) || has(m_video) || m_inputErrors.contains(uniqueID) || m_portFormats.contains(uniqueID);
}

DeviceInputResult ScriptedCaptureLayer::makeDeviceInput(const CaptureDevicePtr& device)
{
    if (!device) {
        ADD_FAILURE() << "makeDeviceInput without a device";
        return QStringLiteral("no device");
    }
    if (!isScripted(device->uniqueID()))
        ADD_FAILURE() << "makeDeviceInput for a device nobody scripted: " << device->uniqueID().toStdString();
    // A scripted error wins over port formats set for the same device, and no input is recorded.
    if (const auto error = m_inputErrors.constFind(device->uniqueID()); error != m_inputErrors.constEnd())
        return *error;
    // A device without scripted formats gets an input with no ports.
    auto input = std::make_shared<ScriptedDeviceInput>(device, m_portFormats.value(device->uniqueID()));
    m_inputs.push_back(input);
    return CaptureDeviceInputPtr(input);
}

MovieFileOutputPtr ScriptedCaptureLayer::makeMovieFileOutput()
{
    // Numbers start at 1 and follow the order of creation, which tells the outputs apart in the
    // shared log.
    auto output = std::make_shared<ScriptedMovieFileOutput>(int(m_outputs.size()) + 1, m_log);
    m_outputs.push_back(output);
    return output;
}

void ScriptedCaptureLayer::setPortFormats(
    const QString& uniqueID, std::vector<std::optional<FormatDescription>> formats)
{
    // Replaces formats set earlier for the same ID and affects only inputs made from now on.
    m_portFormats.insert(uniqueID, std::move(formats));
}

std::shared_ptr<ScriptedMovieFileOutput> ScriptedCaptureLayer::lastOutput() const
{
    // Null until the first output is made, so callers that dereference it need a recording output
    // first.
    return m_outputs.empty() ? nullptr : m_outputs.back();
}

std::shared_ptr<ScriptedDeviceInput> ScriptedCaptureLayer::lastInput() const
{
    return m_inputs.empty() ? nullptr : m_inputs.back();
}

} // namespace pixmoth::test
