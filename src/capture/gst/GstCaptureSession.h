#pragma once

#include "capture/CaptureLayer.h"
#include "capture/gst/GstRef.h"
#include "capture/gst/OverlayBranch.h"
#include "capture/gst/PreviewBranch.h"

#include <QSize>
#include <atomic>
#include <cstdint>
#include <functional>
#include <gst/gst.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pixmoth::capture::gst {

class GstDeviceInput;
class GstInputPort;
class GstMovieFileOutput;

// The one capture pipeline of the process:
//   input bin → tee → preview branch (PreviewBranch: scaled, converted, handed to PreviewSinks)
//                  └→ recording branches (RecordingBranch, each finished by its GstMovieFileOutput)
//   sound bin → sound tee ┘ (while the input's sound plays; never to the speakers)
// Owned by the main thread, where inputs and outputs are configured and its signals arrive; the
// pipeline takes a new input, and lets go of removed outputs, when it next starts or stops (the
// manager always restarts after reconfiguring). startRunning and stopRunning block and run on the
// capture-job worker. Bus messages are handled on the session's own bus thread. Everything that
// goes the other way, to the main thread, is posted; the three mutexes here (and the preview
// branch's own) guard what the worker, the bus thread and the streaming threads read
// synchronously, which a queued hop cannot answer.
class GstCaptureSession final : public CaptureSession {
    Q_OBJECT

public:
    using FormatCallback = std::function<void(const CaptureInputPortPtr&)>;

    // `formatDidChange` runs on the main thread when a port's negotiated format changes.
    GstCaptureSession(FormatCallback formatDidChange, QObject* parent = nullptr);
    ~GstCaptureSession() override;

    std::vector<CaptureDeviceInputPtr> inputs() const override;
    bool canAddInput(const CaptureDeviceInputPtr& input) const override;
    void addInput(const CaptureDeviceInputPtr& input) override;
    void removeInput(const CaptureDeviceInputPtr& input) override;

    std::vector<MovieFileOutputPtr> outputs() const override;
    bool canAddOutput(const MovieFileOutputPtr& output) const override;
    void addOutput(const MovieFileOutputPtr& output) override;
    void removeOutput(const MovieFileOutputPtr& output) override;

    bool isRunning() const override { return m_running.load(); }
    void startRunning() override;
    void stopRunning() override;

    void attachPreview(PreviewSink* sink) override;
    void detachPreview(PreviewSink* sink) override;
    void setPreviewTarget(PreviewSink* sink, QSize pixels, bool shown) override;
    bool attachPreviewWindow(quintptr window, const QByteArray& sinkFactory) override;
    void detachPreviewWindow(quintptr window) override;
    void setPreviewWindowTarget(quintptr window, QSize pixels, bool shown) override;
    void exposePreviewWindow(quintptr window) override;

    const PreviewBranch& preview() const { return m_preview; }
    // The branch drawing into the preview window, null while there is none; main thread.
    const OverlayBranch* previewWindow() const { return m_overlay.get(); }
    // The pipeline's current state, without waiting; any thread.
    GstState pipelineState() const;
    // Whether the pipeline was built (all elements present); false leaves the session inert.
    bool isUsable() const { return m_pipeline != nullptr; }

private:
    bool buildPipeline();
    // The outputs the pipeline still holds: those configured and those removed but not yet detached.
    std::vector<std::shared_ptr<GstMovieFileOutput>> attachedOutputs() const;
    // Worker thread: detaches the removed outputs, finishing their recordings first.
    void detachRemovedOutputs();
    // Worker thread, with m_stateMutex held and the pipeline in NULL.
    void applyConfiguration();
    void unlinkInput();
    // With m_stateMutex held: recordings complete, the pipeline goes to NULL and the session no
    // longer runs.
    void setPipelineNull();
    // With m_stateMutex held and the pipeline playing: the input's sound joins it, on its own, so
    // that sound which fails to start leaves the picture and its recordings as they are.
    void startSound();
    void stopSound();

    void runBus();
    void handleBusMessage(GstMessage* message);
    void handleSourceError(GstMessage* message, const GError* error, const QString& text, const QString& brief);
    // True when the message came from the input's sound, which then goes silent.
    bool handleSoundError(GstMessage* message, const QString& brief);

    static GstPadProbeReturn onCapsEvent(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstBusSyncReply onSyncMessage(GstBus* bus, GstMessage* message, gpointer self);

    FormatCallback m_formatDidChange;

    GstRef<GstElement> m_pipeline;
    GstElement* m_tee = nullptr;
    GstElement* m_soundTee = nullptr;
    GstRef<GstBus> m_bus;
    std::thread m_busThread;

    // Configuration as the main thread set it; the worker and the bus thread read it mid-task.
    mutable std::mutex m_configMutex;
    std::vector<std::shared_ptr<GstDeviceInput>> m_inputs;
    std::vector<MovieFileOutputPtr> m_outputs;
    // Removed on the main thread, still attached to the pipeline until the worker detaches them:
    // finishing a recording can take seconds.
    std::vector<MovieFileOutputPtr> m_removedOutputs;
    bool m_configurationChanged = false;

    // Serialises state changes (worker, destructor, bus thread); held while the pipeline changes state.
    std::mutex m_stateMutex;
    std::shared_ptr<GstDeviceInput> m_linkedInput;
    std::atomic<bool> m_running{ false };
    // Set by the bus thread when the linked input reports an error.
    std::atomic<bool> m_sourceFailed{ false };

    // The input the streaming and bus threads read; never held across a state change.
    mutable std::mutex m_streamMutex;
    std::shared_ptr<GstDeviceInput> m_streamingInput;
    // The sound bin in the pipeline now, null when none plays.
    GstElement* m_soundBin = nullptr;
    // Declared after m_running, which it reads.
    PreviewBranch m_preview;
    // Main thread.
    std::unique_ptr<OverlayBranch> m_overlay;
};

} // namespace pixmoth::capture::gst
