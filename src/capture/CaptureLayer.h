#pragma once

// The narrow interface to the platform's capture framework that CaptureManager and
// RecordingEngine are written against. The GStreamer implementation lives in capture/gst/;
// tests use a scripted fake.

#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace pixmoth::capture {

class PreviewSink;

enum class MediaType { video, muxed, audio };

// A media time: value / timescale seconds, with a validity flag.
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;
    bool valid = false;

    static constexpr MediaTime invalid() { return {}; }
    double seconds() const { return timescale != 0 ? double(value) / double(timescale) : 0.0; }
    bool operator==(const MediaTime&) const = default;
};

struct FormatDescription {
    MediaType mediaType = MediaType::video;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const FormatDescription&) const = default;
};

struct FrameRateRange {
    double minFrameRate = 0;
    double maxFrameRate = 0;
    bool operator==(const FrameRateRange&) const = default;
};

// A device's current format facts. Read on the main thread.
struct ActiveFormat {
    std::optional<FormatDescription> formatDescription;
    std::vector<FrameRateRange> videoSupportedFrameRateRanges;
};

class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;
    virtual QString uniqueID() const = 0;
    virtual QString localizedName() const = 0;
    virtual QString modelID() const = 0;
    virtual ActiveFormat activeFormat() const = 0;
    virtual MediaTime activeVideoMinFrameDuration() const = 0;
    // The name of the sound source that belongs to the same physical device; empty when it has
    // none (its recordings are silent).
    virtual QString soundSourceName() const { return {}; }
};
using CaptureDevicePtr = std::shared_ptr<CaptureDevice>;

class CaptureDeviceInput;

class CaptureInputPort {
public:
    virtual ~CaptureInputPort() = default;
    virtual std::optional<FormatDescription> formatDescription() const = 0;
    // The input this port belongs to; compared by identity.
    virtual const CaptureDeviceInput* input() const = 0;
};
using CaptureInputPortPtr = std::shared_ptr<CaptureInputPort>;

class CaptureDeviceInput {
public:
    virtual ~CaptureDeviceInput() = default;
    virtual CaptureDevicePtr device() const = 0;
    virtual std::vector<CaptureInputPortPtr> ports() const = 0;
};
using CaptureDeviceInputPtr = std::shared_ptr<CaptureDeviceInput>;

// Why a recording ended early. `recordingSuccessfullyFinished` says that the file is complete
// despite the error.
struct RecordingError {
    QString localizedDescription;
    std::optional<bool> recordingSuccessfullyFinished;
};

class RecordingDelegate {
public:
    virtual ~RecordingDelegate() = default;
    // Called exactly once per started recording, on a framework thread.
    virtual void didFinishRecording(const QUrl& outputFileURL, const std::optional<RecordingError>& error) = 0;
};

// Recordings are written as movie fragments of this length, each complete on disk once written,
// so a file cut short by a crash or a full disk plays up to its last fragment.
inline constexpr MediaTime standardMovieFragmentInterval{ 1, 2, true };

class MovieFileOutput {
public:
    virtual ~MovieFileOutput() = default;
    // Any thread.
    virtual bool isRecording() const = 0;
    // Takes effect with the next recording; an invalid or non-positive time keeps the standard.
    virtual void setMovieFragmentInterval(MediaTime interval) = 0;
    // Whether recordings started from now on carry the device's sound when it has one.
    virtual void setRecordsSound(bool recordsSound) = 0;
    // The output keeps the delegate until it has called it.
    virtual void startRecording(const QUrl& outputFileURL, std::shared_ptr<RecordingDelegate> delegate) = 0;
    virtual void stopRecording() = 0;
};
using MovieFileOutputPtr = std::shared_ptr<MovieFileOutput>;

// The one capture session of the process. Inputs and outputs are added and removed on the main
// thread, each change taking effect as it is made; startRunning and stopRunning block and run
// only on the capture-job worker.
class CaptureSession : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::vector<CaptureDeviceInputPtr> inputs() const = 0;
    virtual bool canAddInput(const CaptureDeviceInputPtr& input) const = 0;
    virtual void addInput(const CaptureDeviceInputPtr& input) = 0;
    virtual void removeInput(const CaptureDeviceInputPtr& input) = 0;

    virtual std::vector<MovieFileOutputPtr> outputs() const = 0;
    virtual bool canAddOutput(const MovieFileOutputPtr& output) const = 0;
    virtual void addOutput(const MovieFileOutputPtr& output) = 0;
    virtual void removeOutput(const MovieFileOutputPtr& output) = 0;

    // Any thread.
    virtual bool isRunning() const = 0;
    virtual void startRunning() = 0;
    virtual void stopRunning() = 0;

    // Live frames for a preview; the sink gets frames on a streaming thread.
    virtual void attachPreview(PreviewSink* sink) = 0;
    virtual void detachPreview(PreviewSink* sink) = 0;
    // Where an attached sink's frames are drawn: the size in device pixels (empty: unknown, full
    // size) and whether they are seen at all. A session may scale frames down to the largest size
    // drawn, and skip sinks that are not shown; one that cannot ignores this.
    virtual void setPreviewTarget(PreviewSink* sink, QSize pixels, bool shown)
    {
        Q_UNUSED(sink);
        Q_UNUSED(pixels);
        Q_UNUSED(shown);
    }

    // Live frames drawn straight into a native window (the window system's id of it) by the video
    // sink `sinkFactory` names (or the plain X sink where that one cannot open), scaled to the
    // window's size; one window at a time, beside the sinks above. False when this session cannot
    // draw into windows. Main thread, as the rest.
    virtual bool attachPreviewWindow(quintptr window, const QByteArray& sinkFactory)
    {
        Q_UNUSED(window);
        Q_UNUSED(sinkFactory);
        return false;
    }
    // Once this returns nothing draws into the window any more: it may be destroyed.
    virtual void detachPreviewWindow(quintptr window) { Q_UNUSED(window); }
    // The window's size in device pixels and whether it is seen; no frame is scaled for it while not.
    virtual void setPreviewWindowTarget(quintptr window, QSize pixels, bool shown)
    {
        Q_UNUSED(window);
        Q_UNUSED(pixels);
        Q_UNUSED(shown);
    }
    // Draws the newest frame into the window again at once (it was resized or uncovered).
    virtual void exposePreviewWindow(quintptr window) { Q_UNUSED(window); }

Q_SIGNALS:
    // The input failed while starting or running (busy, unplugged); it delivers no more frames.
    // Emitted on the main thread; the text follows "Couldn't start mirroring: ".
    void runtimeError(pixmoth::capture::CaptureDeviceInputPtr input, const QString& localizedDescription);
};

// Either a device input or the error's localized description.
using DeviceInputResult = std::variant<CaptureDeviceInputPtr, QString>;

// The platform: device discovery and its events, and factories for the session's parts.
// Signals are emitted on the main thread.
class CaptureLayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // External devices offering the media type, in the platform's order.
    virtual std::vector<CaptureDevicePtr> discoverDevices(MediaType mediaType) = 0;
    // What the user must do for a device that is plugged in but not mirrorable yet (a phone
    // waiting for permission); empty when no device waits.
    virtual QString waitingDeviceStatus() const { return {}; }

    virtual CaptureSession* makeSession(QObject* parent) = 0;
    virtual DeviceInputResult makeDeviceInput(const CaptureDevicePtr& device) = 0;
    virtual MovieFileOutputPtr makeMovieFileOutput() = 0;

Q_SIGNALS:
    void deviceWasConnected();
    void deviceWasDisconnected();
    void inputPortFormatDescriptionDidChange(pixmoth::capture::CaptureInputPortPtr port);
};

} // namespace pixmoth::capture

Q_DECLARE_METATYPE(pixmoth::capture::CaptureInputPortPtr)
