#pragma once

#include "capture/CaptureLayer.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pixmoth::test {

// What the fake session and outputs were asked to do, in order, from any thread.
class CaptureEventLog {
public:
    void add(const QString& event);
    QStringList events() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QStringList m_events;
};

class ScriptedDevice final : public capture::CaptureDevice {
public:
    ScriptedDevice(QString uniqueID, QString localizedName, QString modelID = QStringLiteral("Scripted"));

    QString uniqueID() const override { return m_uniqueID; }
    QString localizedName() const override { return m_localizedName; }
    QString modelID() const override { return m_modelID; }
    capture::ActiveFormat activeFormat() const override { return m_activeFormat; }
    capture::MediaTime activeVideoMinFrameDuration() const override { return m_minFrameDuration; }
    QString soundSourceName() const override { return m_soundSourceName; }

    void setLocalizedName(QString name) { m_localizedName = std::move(name); }
    void setActiveFormat(capture::ActiveFormat format) { m_activeFormat = std::move(format); }
    void setActiveVideoMinFrameDuration(capture::MediaTime duration) { m_minFrameDuration = duration; }
    void setSoundSourceName(QString name) { m_soundSourceName = std::move(name); }

private:
    QString m_uniqueID;
    QString m_localizedName;
    QString m_modelID;
    capture::ActiveFormat m_activeFormat;
    capture::MediaTime m_minFrameDuration;
    QString m_soundSourceName;
};

std::shared_ptr<ScriptedDevice> makeScriptedDevice(
    const QString& uniqueID, const QString& localizedName, const QString& modelID = QStringLiteral("Scripted"));

class ScriptedInputPort final : public capture::CaptureInputPort {
public:
    ScriptedInputPort(const capture::CaptureDeviceInput* input, std::optional<capture::FormatDescription> format)
        : m_input(input)
        , m_format(format)
    {
    }
    std::optional<capture::FormatDescription> formatDescription() const override { return m_format; }
    const capture::CaptureDeviceInput* input() const override { return m_input; }
    void setFormatDescription(std::optional<capture::FormatDescription> format) { m_format = format; }

private:
    const capture::CaptureDeviceInput* m_input;
    std::optional<capture::FormatDescription> m_format;
};

class ScriptedDeviceInput final : public capture::CaptureDeviceInput {
public:
    ScriptedDeviceInput(
        capture::CaptureDevicePtr device, const std::vector<std::optional<capture::FormatDescription>>& portFormats);
    capture::CaptureDevicePtr device() const override { return m_device; }
    std::vector<capture::CaptureInputPortPtr> ports() const override;
    std::shared_ptr<ScriptedInputPort> port(std::size_t index) const { return m_ports.at(index); }

private:
    capture::CaptureDevicePtr m_device;
    std::vector<std::shared_ptr<ScriptedInputPort>> m_ports;
};

// A movie-file output whose recordings the test ends. The delegate is called on a thread of
// the output's own, as the framework does.
class ScriptedMovieFileOutput final : public capture::MovieFileOutput {
public:
    ScriptedMovieFileOutput(int number, std::shared_ptr<CaptureEventLog> log);
    ~ScriptedMovieFileOutput() override;

    bool isRecording() const override { return m_recording; }
    void setMovieFragmentInterval(capture::MediaTime interval) override;
    void setRecordsSound(bool recordsSound) override;
    void startRecording(const QUrl& outputFileURL, std::shared_ptr<capture::RecordingDelegate> delegate) override;
    void stopRecording() override;

    // Test side.
    int number() const { return m_number; }
    QString name() const { return QStringLiteral("output%1").arg(m_number); }
    std::optional<capture::MediaTime> movieFragmentInterval() const;
    // What setRecordsSound last said; nothing before it was called.
    std::optional<bool> recordsSound() const;
    QUrl recordingURL() const;
    int startRequests() const { return m_startRequests; }
    int stopRequests() const { return m_stopRequests; }
    // When set, stopRecording ends the recording (on the output's thread) with this outcome.
    void setFinishesWhenStopped(bool finishes, std::optional<capture::RecordingError> error = std::nullopt);
    // While set, startRecording refuses at once: the delegate is told on the calling thread,
    // before startRecording returns, as an output whose session stopped does.
    void setRefusesStart(std::optional<QString> why);
    // Makes isRecording report this without a recording (an output still busy with a file).
    void setReportsRecording(bool recording) { m_recording = recording; }
    // Writes bytes to the file being recorded, as the real output would.
    void appendToFile(qint64 bytes) const;
    // Ends the current recording: isRecording turns false, then the delegate is called on
    // another thread. Returns once the delegate has returned.
    void finishRecording(std::optional<capture::RecordingError> error = std::nullopt);

private:
    void finishOnOwnThread(std::optional<capture::RecordingError> error, bool wait);

    const int m_number;
    std::shared_ptr<CaptureEventLog> m_log;
    std::atomic<bool> m_recording = false;
    std::atomic<int> m_startRequests = 0;
    std::atomic<int> m_stopRequests = 0;
    mutable std::mutex m_mutex;
    std::optional<capture::MediaTime> m_fragmentInterval;
    std::optional<bool> m_recordsSound;
    QUrl m_url;
    std::shared_ptr<capture::RecordingDelegate> m_delegate;
    bool m_finishesWhenStopped = false;
    std::optional<QString> m_startRefusal;
    std::optional<capture::RecordingError> m_stopError;
    std::vector<std::jthread> m_threads;
};

// The session: inputs and outputs change on the main thread; startRunning and stopRunning from
// any thread, optionally held until the test releases them.
class ScriptedCaptureSession final : public capture::CaptureSession {
    Q_OBJECT

public:
    ScriptedCaptureSession(std::shared_ptr<CaptureEventLog> log, QObject* parent);
    ~ScriptedCaptureSession() override;

    std::vector<capture::CaptureDeviceInputPtr> inputs() const override { return m_inputs; }
    bool canAddInput(const capture::CaptureDeviceInputPtr& input) const override;
    void addInput(const capture::CaptureDeviceInputPtr& input) override;
    void removeInput(const capture::CaptureDeviceInputPtr& input) override;

    std::vector<capture::MovieFileOutputPtr> outputs() const override { return m_outputs; }
    bool canAddOutput(const capture::MovieFileOutputPtr& output) const override;
    void addOutput(const capture::MovieFileOutputPtr& output) override;
    void removeOutput(const capture::MovieFileOutputPtr& output) override;

    bool isRunning() const override { return m_running; }
    void startRunning() override;
    void stopRunning() override;

    void attachPreview(capture::PreviewSink* sink) override;
    void detachPreview(capture::PreviewSink* sink) override;

    // Test side.
    // While set, startRunning leaves the session stopped and reports this as a runtime error,
    // as a device that another program holds does.
    void setStartFailure(std::optional<QString> description);
    // The running input fails (unplugged): reports a runtime error from the main thread.
    void failWhileRunning(const QString& description)
    {
        Q_EMIT runtimeError(m_inputs.empty() ? nullptr : m_inputs.front(), description);
    }
    void setRefusesInputs(bool refuses) { m_refusesInputs = refuses; }
    void setRefusesOutputs(bool refuses) { m_refusesOutputs = refuses; }
    // While held, startRunning/stopRunning wait (on their thread) until released.
    void setHoldsCalls(bool holds);
    // How many calls are waiting in a hold right now.
    int heldCalls() const;
    // The preview sink attached now (the last one), to hand it frames as a streaming thread does.
    capture::PreviewSink* attachedPreview() const { return m_preview; }

private:
    void waitWhileHeld();

    std::shared_ptr<CaptureEventLog> m_log;
    std::vector<capture::CaptureDeviceInputPtr> m_inputs;
    std::vector<capture::MovieFileOutputPtr> m_outputs;
    bool m_refusesInputs = false;
    bool m_refusesOutputs = false;
    std::atomic<bool> m_running = false;
    mutable std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    bool m_holds = false;
    int m_heldCalls = 0;
    std::optional<QString> m_startFailure;
    std::atomic<capture::PreviewSink*> m_preview = nullptr;
};

// The platform as a test scripts it: device lists, device events, failing inputs, a session
// that refuses parts, and outputs whose recordings the test ends. Calls nobody scripted fail
// the test.
class ScriptedCaptureLayer final : public capture::CaptureLayer {
    Q_OBJECT

public:
    ScriptedCaptureLayer();
    ~ScriptedCaptureLayer() override;

    std::vector<capture::CaptureDevicePtr> discoverDevices(capture::MediaType mediaType) override;
    capture::CaptureSession* makeSession(QObject* parent) override;
    capture::DeviceInputResult makeDeviceInput(const capture::CaptureDevicePtr& device) override;
    capture::MovieFileOutputPtr makeMovieFileOutput() override;

    // Scripting.
    void setMuxedDevices(std::vector<capture::CaptureDevicePtr> devices) { m_muxed = std::move(devices); }
    void setVideoDevices(std::vector<capture::CaptureDevicePtr> devices) { m_video = std::move(devices); }
    // Inputs for the device with this uniqueID fail with this localized description.
    void failInput(const QString& uniqueID, const QString& description) { m_inputErrors.insert(uniqueID, description); }
    // Inputs for the device are made again.
    void allowInput(const QString& uniqueID) { m_inputErrors.remove(uniqueID); }
    // Formats of the ports of inputs made from now on for this device (default: no ports).
    void setPortFormats(const QString& uniqueID, std::vector<std::optional<capture::FormatDescription>> formats);
    void emitDeviceConnected() { Q_EMIT deviceWasConnected(); }
    void emitDeviceDisconnected() { Q_EMIT deviceWasDisconnected(); }
    void emitFormatChange(capture::CaptureInputPortPtr port) { Q_EMIT inputPortFormatDescriptionDidChange(port); }

    // Observation.
    int discoveryCalls() const { return m_discoveryCalls; }
    ScriptedCaptureSession* scriptedSession() const { return m_session; }
    const std::vector<std::shared_ptr<ScriptedDeviceInput>>& madeInputs() const { return m_inputs; }
    const std::vector<std::shared_ptr<ScriptedMovieFileOutput>>& madeOutputs() const { return m_outputs; }
    std::shared_ptr<ScriptedMovieFileOutput> lastOutput() const;
    std::shared_ptr<ScriptedDeviceInput> lastInput() const;
    CaptureEventLog& log() const { return *m_log; }

private:
    bool isScripted(const QString& uniqueID) const;

    std::shared_ptr<CaptureEventLog> m_log = std::make_shared<CaptureEventLog>();
    std::vector<capture::CaptureDevicePtr> m_muxed;
    std::vector<capture::CaptureDevicePtr> m_video;
    QHash<QString, QString> m_inputErrors;
    QHash<QString, std::vector<std::optional<capture::FormatDescription>>> m_portFormats;
    int m_discoveryCalls = 0;
    QPointer<ScriptedCaptureSession> m_session;
    std::vector<std::shared_ptr<ScriptedDeviceInput>> m_inputs;
    std::vector<std::shared_ptr<ScriptedMovieFileOutput>> m_outputs;
};

} // namespace pixmoth::test
