/*
 * Runs one GStreamer pipeline that carries a device's video through a tee to the preview and the
 * recordings, with a second tee for sound. Adding or removing an input only records the wish; the
 * next startRunning or stopRunning applies it while the pipeline is stopped. m_stateMutex
 * serialises those transitions and is taken before m_configMutex, which guards the wished inputs
 * and outputs, or m_streamMutex, which guards what the bus and streaming threads read. A dedicated
 * thread pops bus messages, and failures and format changes are posted from there or from
 * streaming threads to the main thread.
 */
#include "capture/gst/GstCaptureSession.h"

#include "capture/gst/CaptureLog.h"
#include "capture/gst/GstDeviceFacts.h"
#include "capture/gst/GstDeviceInput.h"
#include "capture/gst/GstMovieFileOutput.h"
#include "capture/gst/GstRef.h"
#include "capture/gst/RecordingBin.h"
#include "core/MainThread.h"

#include <QFileInfo>
#include <algorithm>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pixmoth::capture::gst {

namespace {

// A device that has not reached PLAYING by then is treated as one that failed to open.
constexpr int startTimeoutSlices = 50;
// Fifty slices of 100 ms bound the wait at about 5 s, while a source failure noticed between
// slices ends it within roughly one slice.
constexpr GstClockTime startSlice = 100 * GST_MSECOND;
// The destructor posts an application message of this name and runBus ends on it, so both must use
// the same constant.
constexpr const char* quitMessageName = "pixmoth-session-bus-quit";
constexpr int recordingThreadNice = 10;
// The preview's scaling thread yields like the window's drawing: to the main and HTTP threads,
// not to the recording.
constexpr int previewThreadNice = 5;

// A message may have no source object; it is then reported as coming from "pipeline".
// gst_object_get_name returns a newly allocated string, which GText holds.
QString elementName(GstMessage* message)
{
    const GText name(GST_MESSAGE_SRC(message) ? gst_object_get_name(GST_MESSAGE_SRC(message)) : nullptr);
    return QString::fromUtf8(name ? name.get() : "pipeline");
}

// An error "A" with debug detail "B" reads "A (B)"; a null or empty detail leaves just "A".
QString describe(GError* error, const gchar* debug)
{
    QString text = QString::fromUtf8(error && error->message ? error->message : "unknown error");
    if (debug && *debug)
        text += QStringLiteral(" (") + QString::fromUtf8(debug) + QLatin1Char(')');
    return text;
}

// Unlinks a bin's src pad from whatever it feeds.
void unlinkSourcePad(GstElement* bin)
{
    const GstRef<GstPad> source(gst_element_get_static_pad(bin, "src"));
    if (!source)
        return;
    // A pad that was never linked has no peer, so nothing is unlinked then.
    if (const GstRef<GstPad> peer{ gst_pad_get_peer(source.get()) })
        gst_pad_unlink(source.get(), peer.get());
}

// Null for an output of another class. canAddOutput refuses those, so entries of m_outputs and
// m_removedOutputs can be used without a check.
std::shared_ptr<GstMovieFileOutput> asGstOutput(const MovieFileOutputPtr& output)
{
    return std::dynamic_pointer_cast<GstMovieFileOutput>(output);
}

} // namespace

GstCaptureSession::GstCaptureSession(FormatCallback formatDidChange, QObject* parent)
    : CaptureSession(parent)
    , m_formatDidChange(std::move(formatDidChange))
    , m_preview(m_running)
{
    // A null m_pipeline marks a session that cannot run: inputs and outputs are refused and
    // starting or stopping returns at once. The tees are owned by the pipeline, so their raw
    // pointers are cleared with it. No bus thread exists in that case, and the destructor returns
    // before it would join one.
    if (!buildPipeline()) {
        printCaptureLine(QStringLiteral("ERROR: the capture pipeline cannot be built; mirroring is unavailable"));
        m_pipeline.reset();
        m_tee = nullptr;
        m_soundTee = nullptr;
        return;
    }
    m_bus.reset(gst_element_get_bus(m_pipeline.get()));
    // Installed before the bus thread starts, and before the pipeline can start streaming threads,
    // so that their first status messages are seen.
    gst_bus_set_sync_handler(m_bus.get(), &GstCaptureSession::onSyncMessage, this, nullptr);
    m_busThread = std::thread([this] { runBus(); });
}

GstCaptureSession::~GstCaptureSession()
{
    // The overlay is a branch of this pipeline and goes while the pipeline still exists.
    m_overlay.reset();
    if (!m_pipeline)
        return;
    {
        std::lock_guard lock(m_stateMutex);
        setPipelineNull();
    }
    // Outputs are told to detach after the pipeline has stopped but before the bus thread ends,
    // because completing a recording may need messages handled on that thread.
    detachRemovedOutputs();
    for (const MovieFileOutputPtr& output : outputs())
        if (auto gstOutput = asGstOutput(output))
            gstOutput->detachFromSession();
    // A pipeline in NULL keeps its bus flushing, which would drop the quit message.
    gst_bus_set_flushing(m_bus.get(), FALSE);
    gst_bus_post(m_bus.get(), gst_message_new_application(nullptr, gst_structure_new_empty(quitMessageName)));
    // The thread uses `this` and m_bus, so both must outlive it; the input and the bus are
    // released after the join.
    m_busThread.join();
    {
        std::lock_guard lock(m_stateMutex);
        unlinkInput();
    }
    m_bus.reset();
    m_pipeline.reset();
}

// Creates the fixed part of the graph: two tees and the preview. Input, sound and recording
// branches come and go later.
bool GstCaptureSession::buildPipeline()
{
    GstElement* pipeline = gst_pipeline_new("capture-session");
    m_tee = gst_element_factory_make("tee", "session-tee");
    m_soundTee = gst_element_factory_make("tee", "sound-tee");
    if (!allElementsMade({ pipeline, m_tee, m_soundTee })) {
        m_tee = nullptr;
        m_soundTee = nullptr;
        return false;
    }
    // A new pipeline carries a floating reference; sinking it makes m_pipeline its owner. The bin
    // in turn takes the tees.
    m_pipeline.reset(GST_ELEMENT(gst_object_ref_sink(pipeline)));
    // Lets the tee accept frames while no branch is linked, which would otherwise be a not-linked
    // error that stops the source.
    g_object_set(m_tee, "allow-not-linked", TRUE, nullptr);
    // Sound reaches only recording branches: with none it goes nowhere.
    g_object_set(m_soundTee, "allow-not-linked", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(m_pipeline.get()), m_tee, m_soundTee, nullptr);
    if (!m_preview.build(m_pipeline.get(), m_tee))
        return false;

    // Caps pass the tee's sink pad whichever input is linked, so one probe made here serves later
    // inputs too.
    const GstRef<GstPad> teeSink(gst_element_get_static_pad(m_tee, "sink"));
    gst_pad_add_probe(
        teeSink.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &GstCaptureSession::onCapsEvent, this, nullptr);
    return true;
}

std::vector<CaptureDeviceInputPtr> GstCaptureSession::inputs() const
{
    std::lock_guard lock(m_configMutex);
    return { m_inputs.begin(), m_inputs.end() };
}

bool GstCaptureSession::canAddInput(const CaptureDeviceInputPtr& input) const
{
    auto gstInput = std::dynamic_pointer_cast<GstDeviceInput>(input);
    std::lock_guard lock(m_configMutex);
    // One video input at a time: the tee has a single upstream.
    return m_pipeline && gstInput && m_inputs.empty();
}

// Takes effect at the next startRunning or stopRunning. canAddInput locks m_configMutex itself, so
// it must be called before the lock is taken here.
void GstCaptureSession::addInput(const CaptureDeviceInputPtr& input)
{
    if (!canAddInput(input))
        return;
    std::lock_guard lock(m_configMutex);
    m_inputs.push_back(std::dynamic_pointer_cast<GstDeviceInput>(input));
    m_configurationChanged = true;
}

// The device stays linked, and a running pipeline goes on, until the next start or stop applies
// the change.
void GstCaptureSession::removeInput(const CaptureDeviceInputPtr& input)
{
    std::lock_guard lock(m_configMutex);
    const auto removed = std::erase_if(m_inputs, [&](const auto& held) { return held == input; });
    m_configurationChanged = m_configurationChanged || removed > 0;
}

std::vector<MovieFileOutputPtr> GstCaptureSession::outputs() const
{
    std::lock_guard lock(m_configMutex);
    return m_outputs;
}

bool GstCaptureSession::canAddOutput(const MovieFileOutputPtr& output) const
{
    std::lock_guard lock(m_configMutex);
    return m_pipeline && asGstOutput(output)
        && std::find(m_outputs.begin(), m_outputs.end(), output) == m_outputs.end();
}

// Unlike an input, an output is attached to the pipeline at once and does not mark the
// configuration as changed, so a running session need not restart for it.
void GstCaptureSession::addOutput(const MovieFileOutputPtr& output)
{
    if (!canAddOutput(output))
        return;
    {
        std::lock_guard lock(m_configMutex);
        m_outputs.push_back(output);
    }
    asGstOutput(output)->attachToSession(m_pipeline.get(), m_tee);
    // The output asks when it needs the answer, so it gets the encoded stream of the input linked
    // at that moment, or null when there is none.
    asGstOutput(output)->setEncodedVideoSource([this]() -> std::shared_ptr<EncodedVideo> {
        std::lock_guard stream(m_streamMutex);
        return m_streamingInput ? m_streamingInput->source().encodedVideo() : nullptr;
    });
}

void GstCaptureSession::removeOutput(const MovieFileOutputPtr& output)
{
    std::lock_guard lock(m_configMutex);
    if (std::erase(m_outputs, output) > 0) {
        // The branch is still in the pipeline and may hold an unfinished recording. The output
        // therefore stays on this list, and keeps receiving messages and stop notices, until
        // detachRemovedOutputs.
        m_removedOutputs.push_back(output);
        m_configurationChanged = true;
    }
}

// Covers removed outputs that are not detached yet as well as current ones. It returns copies, so
// callers can run output methods without holding m_configMutex.
std::vector<std::shared_ptr<GstMovieFileOutput>> GstCaptureSession::attachedOutputs() const
{
    std::lock_guard lock(m_configMutex);
    std::vector<std::shared_ptr<GstMovieFileOutput>> attached;
    for (const auto* list : { &m_removedOutputs, &m_outputs })
        for (const MovieFileOutputPtr& output : *list)
            if (auto gstOutput = asGstOutput(output))
                attached.push_back(std::move(gstOutput));
    return attached;
}

// Detaches outside m_configMutex, then erases just the outputs it handled. If the list was {A} and
// B is removed meanwhile, {B} remains for the next round.
void GstCaptureSession::detachRemovedOutputs()
{
    std::vector<MovieFileOutputPtr> removed;
    {
        std::lock_guard lock(m_configMutex);
        removed = m_removedOutputs;
    }
    for (const MovieFileOutputPtr& output : removed)
        asGstOutput(output)->detachFromSession();
    std::lock_guard lock(m_configMutex);
    std::erase_if(m_removedOutputs, [&](const MovieFileOutputPtr& output) {
        return std::find(removed.begin(), removed.end(), output) != removed.end();
    });
}

// Starting a running session with an unchanged configuration does nothing; with a change it stops,
// applies and starts again. m_stateMutex is held throughout, including the wait for the device, so
// code on the bus and streaming threads must not block on it.
void GstCaptureSession::startRunning()
{
    if (!m_pipeline)
        return;
    std::lock_guard lock(m_stateMutex);
    bool changed = false;
    {
        std::lock_guard config(m_configMutex);
        changed = m_configurationChanged;
    }
    if (m_running && !changed)
        return;
    if (m_running)
        setPipelineNull();
    applyConfiguration();
    // Without an input, or when its bin could not be added or linked, the session stays stopped.
    if (!m_linkedInput)
        return;

    const QString name = m_linkedInput->device()->localizedName();
    // Cleared before the state change, since the bus thread may set it while the pipeline is still
    // going to PLAYING.
    m_sourceFailed = false;
    GstStateChangeReturn result = gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING);
    if (result != GST_STATE_CHANGE_FAILURE) {
        // Live sinks finish their change to PLAYING with the first frame, so frames must flow.
        m_linkedInput->source().didStartRunning();
        // A source that fails while starting (busy, gone) says so on the bus: stop waiting then.
        for (int slice = 0; slice < startTimeoutSlices; ++slice) {
            // ASYNC means the slice ran out with the change still pending, so the loop goes on;
            // another result ends it.
            result = gst_element_get_state(m_pipeline.get(), nullptr, nullptr, startSlice);
            if (result != GST_STATE_CHANGE_ASYNC || m_sourceFailed)
                break;
        }
        if (m_sourceFailed)
            result = GST_STATE_CHANGE_FAILURE;
    }
    // A change still pending after the last slice counts as a failed start, and the pipeline goes
    // back to NULL so the device is released.
    if (result == GST_STATE_CHANGE_FAILURE || result == GST_STATE_CHANGE_ASYNC) {
        printCaptureLine(result == GST_STATE_CHANGE_ASYNC
                ? QStringLiteral("Capture of \"%1\" did not start in time; the session is stopped").arg(name)
                : QStringLiteral("Capture of \"%1\" could not start; the session is stopped").arg(name));
        // A failing source has said why already.
        if (!m_sourceFailed)
            core::postToMainThread(this, [this, input = CaptureDeviceInputPtr(m_linkedInput)] {
                Q_EMIT runtimeError(input, QStringLiteral("the device sent no picture in time"));
            });
        setPipelineNull();
        return;
    }
    m_running = true;
    startSound();
}

// Runs after the video has started and with m_stateMutex held. A failure here costs just the
// sound: the branch is taken out again and the session keeps running.
void GstCaptureSession::startSound()
{
    GstCaptureSource* sound = m_linkedInput ? m_linkedInput->soundSource() : nullptr;
    if (!sound)
        return;
    const QString name = m_linkedInput->device()->localizedName();
    GstElement* bin = sound->bin();
    if (!gst_bin_add(GST_BIN(m_pipeline.get()), bin)) {
        printCaptureLine(QStringLiteral("The sound of \"%1\" is already in use; its recordings are silent").arg(name));
        return;
    }
    const GstRef<GstPad> source(gst_element_get_static_pad(bin, "src"));
    const GstRef<GstPad> teeSink(gst_element_get_static_pad(m_soundTee, "sink"));
    const bool linked = source && gst_pad_link(source.get(), teeSink.get()) == GST_PAD_LINK_OK;
    if (linked)
        sound->didStartRunning();
    // The bin joins a pipeline that is already PLAYING and has to be brought to that state
    // explicitly. The zero timeout avoids waiting, so a change still pending passes as started.
    const bool playing = linked && gst_element_sync_state_with_parent(bin)
        && gst_element_get_state(bin, nullptr, nullptr, 0) != GST_STATE_CHANGE_FAILURE;
    // Undoes the steps above: the bin goes to NULL before it is unlinked and removed, because an
    // element must be in NULL when it is disposed of.
    if (!playing) {
        printCaptureLine(QStringLiteral("The sound of \"%1\" cannot be started; its recordings are silent").arg(name));
        sound->willStopRunning();
        gst_element_set_state(bin, GST_STATE_NULL);
        if (linked)
            gst_pad_unlink(source.get(), teeSink.get());
        gst_bin_remove(GST_BIN(m_pipeline.get()), bin);
    } else {
        // Set after success, so stopSound and handleSoundError deal just with a sound branch that
        // is in place.
        std::lock_guard stream(m_streamMutex);
        m_soundBin = bin;
    }
    if (playing)
        for (const auto& output : attachedOutputs())
            output->setSoundSource(m_soundTee);
}

// Needs m_stateMutex, and m_linkedInput must still be set so that the source can be told to stop.
// Taking the pointer out under the lock makes a repeated call return at once.
void GstCaptureSession::stopSound()
{
    GstElement* bin = nullptr;
    {
        std::lock_guard stream(m_streamMutex);
        bin = std::exchange(m_soundBin, nullptr);
    }
    if (!bin)
        return;
    // Outputs let go of the sound tee first, before its input disappears.
    for (const auto& output : attachedOutputs())
        output->setSoundSource(nullptr);
    if (m_linkedInput && m_linkedInput->soundSource())
        m_linkedInput->soundSource()->willStopRunning();
    gst_element_set_state(bin, GST_STATE_NULL);
    unlinkSourcePad(bin);
    gst_bin_remove(GST_BIN(m_pipeline.get()), bin);
}

// Applying the configuration after the stop also releases a removed input. An input that is still
// wanted stays linked for the next start.
void GstCaptureSession::stopRunning()
{
    if (!m_pipeline)
        return;
    std::lock_guard lock(m_stateMutex);
    setPipelineNull();
    applyConfiguration();
}

GstState GstCaptureSession::pipelineState() const
{
    // The zero timeout returns the present state without waiting for a pending change; a session
    // without a pipeline reports NULL.
    GstState state = GST_STATE_NULL;
    if (m_pipeline)
        gst_element_get_state(m_pipeline.get(), &state, nullptr, 0);
    return state;
}

// Needs m_stateMutex and a pipeline. Recordings end first, then the sound, then the video source,
// and last the pipeline.
void GstCaptureSession::setPipelineNull()
{
    // Recordings complete while frames and sound can still reach them.
    for (const auto& output : attachedOutputs())
        output->sessionWillStop();
    stopSound();
    if (m_linkedInput)
        m_linkedInput->source().willStopRunning();
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    m_running = false;
}

// Needs m_stateMutex and a stopped pipeline. Removing an input and adding the same one again
// leaves `wanted` equal to m_linkedInput, so nothing is relinked.
void GstCaptureSession::applyConfiguration()
{
    std::shared_ptr<GstDeviceInput> wanted;
    {
        std::lock_guard config(m_configMutex);
        wanted = m_inputs.empty() ? nullptr : m_inputs.front();
        // Cleared together with reading the input: a change made after this point sets it again
        // and is seen by the next start.
        m_configurationChanged = false;
    }
    detachRemovedOutputs();
    if (wanted == m_linkedInput)
        return;
    unlinkInput();
    if (!wanted)
        return;

    GstElement* bin = wanted->source().bin();
    // A bin can have one parent, so adding it fails when it is already in use elsewhere.
    if (!gst_bin_add(GST_BIN(m_pipeline.get()), bin)) {
        printCaptureLine(
            QStringLiteral("ERROR: the input of \"%1\" is already in use").arg(wanted->device()->localizedName()));
        return;
    }
    const GstRef<GstPad> source(gst_element_get_static_pad(bin, "src"));
    const GstRef<GstPad> teeSink(gst_element_get_static_pad(m_tee, "sink"));
    const GstPadLinkReturn link = gst_pad_link(source.get(), teeSink.get());
    if (link != GST_PAD_LINK_OK) {
        printCaptureLine(QStringLiteral("ERROR: the input of \"%1\" cannot be linked (%2)")
                             .arg(wanted->device()->localizedName(), QString::fromUtf8(gst_pad_link_get_name(link))));
        gst_bin_remove(GST_BIN(m_pipeline.get()), bin);
        return;
    }
    m_linkedInput = wanted;
    // m_streamingInput repeats m_linkedInput under its own mutex, for threads that must not wait
    // for m_stateMutex during a start or stop.
    std::lock_guard stream(m_streamMutex);
    m_streamingInput = wanted;
}

// The sound goes first because stopSound still needs m_linkedInput. Clearing m_streamingInput next
// means that late caps and errors are no longer credited to this device.
void GstCaptureSession::unlinkInput()
{
    if (!m_linkedInput)
        return;
    stopSound();
    {
        std::lock_guard stream(m_streamMutex);
        m_streamingInput.reset();
    }
    GstElement* bin = m_linkedInput->source().bin();
    gst_element_set_state(bin, GST_STATE_NULL);
    unlinkSourcePad(bin);
    gst_bin_remove(GST_BIN(m_pipeline.get()), bin);
    m_linkedInput.reset();
}

// Handles messages on its own thread, so no GLib main loop is needed and recordings can finish
// while another thread waits in setPipelineNull.
void GstCaptureSession::runBus()
{
    for (;;) {
        const GstRef<GstMessage> message(gst_bus_timed_pop(m_bus.get(), GST_CLOCK_TIME_NONE));
        if (!message)
            continue;
        if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_APPLICATION
            && gst_structure_has_name(gst_message_get_structure(message.get()), quitMessageName))
            return;
        handleBusMessage(message.get());
    }
}

void GstCaptureSession::handleBusMessage(GstMessage* message)
{
    // Recordings see a message first, and the first one that claims it ends the handling. Their
    // errors therefore are not taken for errors of the device.
    for (const auto& output : attachedOutputs())
        if (output->handleBusMessage(message))
            return;

    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const QString text = describe(error, debug);
        const QString brief = describe(error, nullptr);
        // The sound is checked before the video source, as its failure must not end the capture.
        if (!handleSoundError(message, brief))
            handleSourceError(message, error, text, brief);
        g_clear_error(&error);
        g_free(debug);
        break;
    }
    case GST_MESSAGE_WARNING: {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_warning(message, &error, &debug);
        printCaptureLine(
            QStringLiteral("GStreamer warning from %1: %2").arg(elementName(message), describe(error, debug)));
        g_clear_error(&error);
        g_free(debug);
        break;
    }
    default:
        break;
    }
}

// An error from outside the source's bin is logged and nothing more. One from inside it is
// reported to the user and to the recordings, and the device is closed.
void GstCaptureSession::handleSourceError(
    GstMessage* message, const GError* error, const QString& text, const QString& brief)
{
    std::shared_ptr<GstDeviceInput> input;
    {
        std::lock_guard stream(m_streamMutex);
        input = m_streamingInput;
    }
    const bool fromSource = input && GST_MESSAGE_SRC(message)
        && gst_object_has_as_ancestor(GST_MESSAGE_SRC(message), GST_OBJECT(input->source().bin()));
    if (!fromSource) {
        printCaptureLine(QStringLiteral("Capture pipeline error from %1: %2").arg(elementName(message), text));
        return;
    }
    // A vanished device says so in its message; the debug detail adds nothing for the user.
    m_sourceFailed = true;
    printCaptureLine(QStringLiteral("Capture source \"%1\" failed: %2").arg(input->device()->localizedName(), brief));
    const QString node = input->gstDevice()->deviceNode();
    // If the error gives no known cause and, for example, /dev/video2 no longer exists, the kind
    // becomes `gone`. When the kind stays `other`, the message's own text is shown.
    CaptureFailure failure = classifySourceError(error, node);
    // A read that fails because the node went away names no cause of its own.
    if (failure.kind == CaptureFailureKind::other && !node.isEmpty() && !QFileInfo::exists(node))
        failure.kind = CaptureFailureKind::gone;
    const QString description = failure.kind == CaptureFailureKind::other ? brief : captureFailureText(failure);
    core::postToMainThread(this, [this, input, description] { Q_EMIT runtimeError(input, description); });
    for (const auto& output : attachedOutputs())
        output->sessionSourceDidFail(brief);
    // Close the device now; the rest of the pipeline stays up so that a recording branch can
    // finish, and the next stop or start resets everything. A start or stop under way (it may be
    // waiting for this thread to finish a recording) resets it anyway.
    std::unique_lock lock(m_stateMutex, std::try_to_lock);
    // Another start or stop may have linked a different input since the message was posted, so the
    // input is compared again under the lock.
    if (lock.owns_lock() && m_linkedInput == input) {
        input->source().willStopRunning();
        gst_element_set_state(input->source().bin(), GST_STATE_NULL);
    }
}

// Returns true when the error came from the sound branch, which tells handleBusMessage not to
// treat it as a failure of the picture.
bool GstCaptureSession::handleSoundError(GstMessage* message, const QString& brief)
{
    std::shared_ptr<GstDeviceInput> input;
    bool fromSound = false;
    {
        std::lock_guard stream(m_streamMutex);
        input = m_streamingInput;
        fromSound = m_soundBin && GST_MESSAGE_SRC(message)
            && (GST_MESSAGE_SRC(message) == GST_OBJECT(m_soundBin)
                || gst_object_has_as_ancestor(GST_MESSAGE_SRC(message), GST_OBJECT(m_soundBin)));
    }
    if (!fromSound)
        return false;
    const QString name = input ? input->device()->localizedName() : QString();
    printCaptureLine(QStringLiteral("The sound of \"%1\" failed: %2; recording goes on silent").arg(name, brief));
    for (const auto& output : attachedOutputs())
        output->soundSourceDidFail();
    // A start or stop under way takes the sound out anyway.
    std::unique_lock lock(m_stateMutex, std::try_to_lock);
    // The lock is tried and not awaited: its holder may itself be waiting for this thread to
    // complete a recording.
    if (lock.owns_lock())
        stopSound();
    return true;
}

GstBusSyncReply GstCaptureSession::onSyncMessage(GstBus*, GstMessage* message, gpointer self)
{
    // A recording's streaming threads (and the encoder's, which they start) yield to the main and
    // HTTP threads, so a busy encoder never delays a reply or the window; it has a deep queue.
    GstStreamStatusType type = GST_STREAM_STATUS_TYPE_CREATE;
    GstElement* owner = nullptr;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STREAM_STATUS) {
        gst_message_parse_stream_status(message, &type, &owner);
        // A sync handler runs in the posting thread, and ENTER is posted by the streaming thread
        // itself, so the thread id below is the one to slow down. On Linux the nice value applies
        // to that single thread and is inherited by threads it starts.
        if (type == GST_STREAM_STATUS_TYPE_ENTER && owner) {
            if (isInRecordingBin(GST_OBJECT(owner)))
                ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), recordingThreadNice);
            else if (static_cast<GstCaptureSession*>(self)->m_preview.isQueue(owner) || isOverlayQueue(owner))
                ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), previewThreadNice);
        }
    }
    // The message still goes on to the queue that runBus reads.
    return GST_BUS_PASS;
}

// Runs on a streaming thread. It reads m_streamingInput and not m_linkedInput, because
// startRunning may hold m_stateMutex while it waits for these very frames.
GstPadProbeReturn GstCaptureSession::onCapsEvent(GstPad*, GstPadProbeInfo* info, gpointer self)
{
    NegotiatedFormat format;
    if (!readNegotiatedFormat(GST_PAD_PROBE_INFO_EVENT(info), format))
        return GST_PAD_PROBE_OK;

    auto* session = static_cast<GstCaptureSession*>(self);
    std::shared_ptr<GstDeviceInput> input;
    {
        std::lock_guard stream(session->m_streamMutex);
        input = session->m_streamingInput;
    }
    if (!input)
        return GST_PAD_PROBE_OK;
    input->gstDevice()->didNegotiate(format);
    // The callback is posted only when the port reports true for the new description; repeated
    // caps need not cause a signal.
    if (input->videoPort()->setFormatDescription(format.description)) {
        CaptureInputPortPtr port = input->videoPort();
        core::postToMainThread(session, [session, port] {
            if (session->m_formatDidChange)
                session->m_formatDidChange(port);
        });
    }
    return GST_PAD_PROBE_OK;
}

void GstCaptureSession::attachPreview(PreviewSink* sink)
{
    m_preview.attach(sink);
}

void GstCaptureSession::detachPreview(PreviewSink* sink)
{
    m_preview.detach(sink);
}

void GstCaptureSession::setPreviewTarget(PreviewSink* sink, QSize pixels, bool shown)
{
    m_preview.setTarget(sink, pixels, shown);
}

// Asking again for the window already in use keeps its branch; a different window replaces it.
// False means no sink could draw there and the caller has to draw the preview itself.
bool GstCaptureSession::attachPreviewWindow(quintptr window, const QByteArray& sinkFactory)
{
    if (!m_pipeline || !window)
        return false;
    if (m_overlay && m_overlay->window() == window)
        return true;
    m_overlay.reset();
    // Xv's sink fails to open where the server offers no free port: the plain X sink draws then.
    std::vector<QByteArray> factories{ sinkFactory };
    if (sinkFactory == "xvimagesink")
        factories.emplace_back("ximagesink");
    // For "xvimagesink" two sinks are tried in turn, for another factory just that one. A branch
    // that fails to go live is dropped before the next try.
    for (const QByteArray& factory : factories) {
        m_overlay = OverlayBranch::make(factory.constData(), window);
        if (m_overlay && m_overlay->goLive(m_pipeline.get(), m_tee)) {
            if (factory != sinkFactory)
                printCaptureLine(QStringLiteral("The preview cannot be drawn by %1 here; %2 draws it")
                                     .arg(QString::fromLatin1(sinkFactory), QString::fromLatin1(factory)));
            return true;
        }
        m_overlay.reset();
    }
    printCaptureLine(QStringLiteral("The preview cannot be drawn by %1; it is drawn by the window")
                         .arg(QString::fromLatin1(sinkFactory)));
    return false;
}

// A call for a window that is no longer the current one is ignored, so a late detach cannot remove
// its successor's branch.
void GstCaptureSession::detachPreviewWindow(quintptr window)
{
    if (m_overlay && m_overlay->window() == window)
        m_overlay.reset();
}

void GstCaptureSession::setPreviewWindowTarget(quintptr window, QSize pixels, bool shown)
{
    if (m_overlay && m_overlay->window() == window)
        m_overlay->setTarget(pixels, shown);
}

void GstCaptureSession::exposePreviewWindow(quintptr window)
{
    if (m_overlay && m_overlay->window() == window)
        m_overlay->expose();
}

} // namespace pixmoth::capture::gst
