#include "capture/gst/GstMovieFileOutput.h"

#include "capture/gst/H264EncoderChoice.h"
#include "capture/gst/RecordingBin.h"

#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gst/video/video.h>
#include <mutex>
#include <optional>
#include <utility>

namespace pixmoth::capture::gst {

namespace {

// Bounded by frames, not bytes: at phone sizes the default byte bound holds two frames.
constexpr guint queueFrames = 16;
// Index space per second of recording. mp4mux reserves twice this (about 4 MB per hour); a 60 fps
// H.264 track without B-frames uses less than half of it.
constexpr guint reservedBytesPerSecond = 550;
constexpr GstClockTime defaultIndexRefresh = GST_SECOND;
constexpr GstClockTime defaultMaxDuration = 2 * 3600 * GST_SECOND;
// A recording is finished this far ahead of its reserved index space running out; covers the
// frames still queued and the last index refresh.
constexpr GstClockTime finishMargin = 2 * GST_SECOND;
// How long a finishing recording may take before the output gives up on it.
constexpr auto finishTimeout = std::chrono::seconds(10);

GQuark branchQuark()
{
    static const GQuark quark = g_quark_from_static_string("pixmoth-recording-branch");
    return quark;
}

GstClockTime toClockTime(MediaTime time)
{
    if (!time.valid || time.timescale <= 0 || time.value <= 0)
        return GST_CLOCK_TIME_NONE;
    return gst_util_uint64_scale(guint64(time.value), GST_SECOND, guint64(time.timescale));
}

// The branch id of a message's source, 0 when it is not from a recording branch.
guint64 branchIdOf(GstObject* object)
{
    gst_object_ref(object);
    while (object) {
        const auto id = GPOINTER_TO_SIZE(g_object_get_qdata(G_OBJECT(object), branchQuark()));
        if (id != 0) {
            gst_object_unref(object);
            return id;
        }
        GstObject* parent = gst_object_get_parent(object);
        gst_object_unref(object);
        object = parent;
    }
    return 0;
}

int framesPerSecondOf(GstElement* tee)
{
    GstPad* sinkPad = gst_element_get_static_pad(tee, "sink");
    if (!sinkPad)
        return 0;
    int fps = 0;
    if (GstCaps* caps = gst_pad_get_current_caps(sinkPad)) {
        int numerator = 0;
        int denominator = 0;
        const GstStructure* structure = gst_caps_get_structure(caps, 0);
        if (gst_structure_get_fraction(structure, "framerate", &numerator, &denominator) && numerator > 0
            && denominator > 0)
            fps = (numerator + denominator - 1) / denominator;
        gst_caps_unref(caps);
    }
    gst_object_unref(sinkPad);
    return fps;
}

RecordingError errorFromMessage(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    // GStreamer's text is the user-facing one, e.g. "No space left on the resource."
    const QString description = error ? QString::fromUtf8(error->message) : QStringLiteral("Recording failed");
    g_clear_error(&error);
    return { description, false };
}

// A failing branch must never stop the tee (and with it the preview): whatever the branch
// returns, the tee sees OK. Frames pass by reference; the source's pool is sized for the queue and
// the encoder to hold them.
GstFlowReturn branchChain(GstPad* pad, GstObject* parent, GstBuffer* buffer)
{
    gst_proxy_pad_chain_default(pad, parent, buffer);
    return GST_FLOW_OK;
}

GstFlowReturn branchChainList(GstPad* pad, GstObject* parent, GstBufferList* list)
{
    gst_proxy_pad_chain_list_default(pad, parent, list);
    return GST_FLOW_OK;
}

// Moves the first frame of each file to running time 0 and makes it a keyframe.
GstPadProbeReturn startAtZero(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)) {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        const guint64 runningTime = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (GST_CLOCK_TIME_IS_VALID(runningTime))
            gst_pad_set_offset(pad, gst_pad_get_offset(pad) - gint64(runningTime));
        gst_event_unref(event);
    }
    if (GstPad* peer = gst_pad_get_peer(pad)) {
        gst_pad_send_event(peer,
            gst_video_event_new_downstream_force_key_unit(
                GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, TRUE, 0));
        gst_object_unref(peer);
    }
    return GST_PAD_PROBE_REMOVE;
}

} // namespace

// One recording: the bin on the tee and what is needed to finish it.
struct Branch {
    enum class Phase { recording, draining, tearingDown, finished };

    guint64 id = 0;
    QUrl url;
    std::shared_ptr<RecordingDelegate> delegate;
    std::weak_ptr<GstMovieFileOutput::Core> core;
    GstElement* pipeline = nullptr;
    GstElement* tee = nullptr;
    GstElement* bin = nullptr;
    GstElement* muxer = nullptr;
    GstPad* teePad = nullptr;
    GstPad* sinkPad = nullptr;
    GstClockTime maxDuration = GST_CLOCK_TIME_NONE;
    GstClockTime indexRefresh = defaultIndexRefresh;
    // First timestamp seen by the muxer; only touched on the parser's streaming thread.
    GstClockTime firstPts = GST_CLOCK_TIME_NONE;
    std::atomic<bool> framesWritten{ false };

    // Guarded by Core::mutex.
    Phase phase = Phase::recording;
    std::optional<RecordingError> error;
    bool eosAtFileSink = false;

    Branch() = default;
    Branch(const Branch&) = delete;
    Branch& operator=(const Branch&) = delete;
    ~Branch()
    {
        if (sinkPad)
            gst_object_unref(sinkPad);
        if (teePad) {
            // A branch that never went live still holds its tee pad.
            if (GST_OBJECT_PARENT(teePad) == GST_OBJECT(tee))
                gst_element_release_request_pad(tee, teePad);
            gst_object_unref(teePad);
        }
        if (bin)
            gst_object_unref(bin);
        if (tee)
            gst_object_unref(tee);
        if (pipeline)
            gst_object_unref(pipeline);
    }
};

struct GstMovieFileOutput::Core : std::enable_shared_from_this<Core> {
    mutable std::mutex mutex;
    std::condition_variable changed;
    GstElement* pipeline = nullptr;
    GstElement* tee = nullptr;
    std::shared_ptr<Branch> branch;
    std::atomic<bool> recording{ false };
    GstClockTime indexRefresh = defaultIndexRefresh;
    GstClockTime maxDuration = defaultMaxDuration;
    guint64 lastBranchId = 0;
    int teardownsRunning = 0;

    ~Core() { releaseSession(); }

    void releaseSession()
    {
        if (tee)
            gst_object_unref(std::exchange(tee, nullptr));
        if (pipeline)
            gst_object_unref(std::exchange(pipeline, nullptr));
    }

    std::shared_ptr<Branch> currentBranch() const
    {
        std::lock_guard lock(mutex);
        return branch;
    }

    void failAtOnce(const QUrl& url, const std::shared_ptr<RecordingDelegate>& delegate, const QString& why)
    {
        if (delegate)
            delegate->didFinishRecording(url, RecordingError{ why, false });
    }

    std::shared_ptr<Branch> makeBranch(const QUrl& url, QString* why);
    void drain(const std::shared_ptr<Branch>& branch);
    void scheduleTeardown(const std::shared_ptr<Branch>& branch, std::optional<RecordingError> error);
    void teardown(const std::shared_ptr<Branch>& branch);
    void completeFile(const std::shared_ptr<Branch>& branch);
    void finishAndWait(const std::shared_ptr<Branch>& branch);
};

namespace {

using BranchRef = std::weak_ptr<Branch>;

void deleteBranchRef(gpointer data)
{
    delete static_cast<BranchRef*>(data);
}

// Unlinks the branch from the tee and pushes EOS into it; runs when the tee pad is idle.
GstPadProbeReturn unlinkAndSendEos(GstPad* pad, GstPadProbeInfo*, gpointer data)
{
    if (auto branch = static_cast<BranchRef*>(data)->lock()) {
        gst_pad_unlink(pad, branch->sinkPad);
        gst_pad_send_event(branch->sinkPad, gst_event_new_eos());
    }
    return GST_PAD_PROBE_REMOVE;
}

// Notes that EOS reached the file sink, for a session that waits on the file without its bus.
GstPadProbeReturn noteEosAtFileSink(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS)
        return GST_PAD_PROBE_OK;
    if (auto branch = static_cast<BranchRef*>(data)->lock()) {
        if (auto core = branch->core.lock()) {
            std::lock_guard lock(core->mutex);
            branch->eosAtFileSink = true;
            core->changed.notify_all();
        }
    }
    return GST_PAD_PROBE_OK;
}

// Finishes a recording as a complete file shortly before its reserved index space runs out.
GstPadProbeReturn watchReservedSpace(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto branch = static_cast<BranchRef*>(data)->lock();
    if (!branch)
        return GST_PAD_PROBE_REMOVE;
    const GstClockTime pts = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
    if (GST_CLOCK_TIME_IS_VALID(pts) && !GST_CLOCK_TIME_IS_VALID(branch->firstPts))
        branch->firstPts = pts;
    branch->framesWritten = true;
    const GstClockTime elapsed
        = GST_CLOCK_TIME_IS_VALID(pts) && GST_CLOCK_TIME_IS_VALID(branch->firstPts) && pts >= branch->firstPts
        ? pts - branch->firstPts
        : 0;
    // mp4mux's estimate of the space left only means something after its first index refresh.
    guint64 remaining = GST_CLOCK_TIME_NONE;
    if (elapsed > 2 * branch->indexRefresh)
        g_object_get(branch->muxer, "reserved-duration-remaining", &remaining, nullptr);
    const bool nearEnd = (GST_CLOCK_TIME_IS_VALID(remaining) && remaining < finishMargin)
        || elapsed + finishMargin >= branch->maxDuration;
    if (!nearEnd)
        return GST_PAD_PROBE_OK;
    if (auto core = branch->core.lock()) {
        {
            std::lock_guard lock(core->mutex);
            if (!branch->error)
                branch->error = RecordingError{ QStringLiteral("The recording reached its maximum duration"), true };
        }
        // Not from this streaming thread: the drain waits on the tee pad.
        gst_element_call_async(
            branch->bin,
            [](GstElement*, gpointer ref) {
                if (auto branch = static_cast<BranchRef*>(ref)->lock())
                    if (auto core = branch->core.lock())
                        core->drain(branch);
            },
            new BranchRef(branch), deleteBranchRef);
    }
    return GST_PAD_PROBE_REMOVE;
}

GstElement* makeElement(const char* factory, const char* name, QString* why)
{
    GstElement* element = gst_element_factory_make(factory, name);
    if (!element)
        *why = QStringLiteral("The GStreamer element %1 is missing").arg(QString::fromUtf8(factory));
    return element;
}

} // namespace

std::shared_ptr<Branch> GstMovieFileOutput::Core::makeBranch(const QUrl& url, QString* why)
{
    auto branch = std::make_shared<Branch>();
    branch->url = url;
    branch->core = weak_from_this();
    {
        std::lock_guard lock(mutex);
        branch->id = ++lastBranchId;
        branch->pipeline = GST_ELEMENT(gst_object_ref(pipeline));
        branch->tee = GST_ELEMENT(gst_object_ref(tee));
        branch->maxDuration = maxDuration;
        branch->indexRefresh = indexRefresh;
    }

    const std::string binName = "recording-" + std::to_string(branch->id);
    // A session that stops its pipeline while a file is open gets the file completed first.
    GstElement* bin = makeRecordingBin(binName.c_str(), [ref = BranchRef(branch)] {
        if (auto target = ref.lock())
            if (auto core = target->core.lock())
                core->completeFile(target);
    });
    branch->bin = GST_ELEMENT(gst_object_ref_sink(bin));
    g_object_set(bin, "message-forward", TRUE, nullptr);

    GstElement* queue = makeElement("queue", "queue", why);
    GstElement* convert = makeElement("videoconvert", "convert", why);
    GstElement* rawCaps = makeElement("capsfilter", "raw-caps", why);
    const H264EncoderChoice& encoderChoice = h264EncoderChoice();
    announceH264Encoder(encoderChoice);
    GstElement* encoder = makeH264Encoder(encoderChoice, framesPerSecondOf(branch->tee));
    if (!encoder)
        *why = QStringLiteral("The H.264 encoder %1 is missing")
                   .arg(QString::fromStdString(h264EncoderChoice().factoryName));
    GstElement* h264Caps = makeElement("capsfilter", "h264-caps", why);
    GstElement* parser = makeElement("h264parse", "parser", why);
    GstElement* muxer = makeElement("mp4mux", "muxer", why);
    GstElement* fileSink = makeElement("filesink", "file", why);
    GstElement* elements[] = { queue, convert, rawCaps, encoder, h264Caps, parser, muxer, fileSink };
    bool complete = true;
    for (GstElement* element : elements)
        complete = complete && element;
    if (!complete) {
        for (GstElement* element : elements)
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        return nullptr;
    }
    for (GstElement* element : elements) {
        g_object_set_qdata(G_OBJECT(element), branchQuark(), GSIZE_TO_POINTER(branch->id));
        gst_bin_add(GST_BIN(bin), element);
    }
    g_object_set_qdata(G_OBJECT(bin), branchQuark(), GSIZE_TO_POINTER(branch->id));
    branch->muxer = muxer;

    // The preview goes first: a slow encoder drops recording frames, never live ones.
    g_object_set(queue, "max-size-buffers", queueFrames, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    gst_util_set_object_arg(G_OBJECT(queue), "leaky", "upstream");
    GstCaps* i420 = gst_caps_from_string("video/x-raw,format=I420");
    g_object_set(rawCaps, "caps", i420, nullptr);
    gst_caps_unref(i420);
    GstCaps* browserSafe = recordingH264Caps(encoderChoice);
    g_object_set(h264Caps, "caps", browserSafe, nullptr);
    gst_caps_unref(browserSafe);

    g_object_set(muxer, "reserved-bytes-per-sec", reservedBytesPerSecond, "reserved-max-duration",
        guint64(branch->maxDuration), "reserved-moov-update-period", guint64(branch->indexRefresh), nullptr);
    g_object_set(fileSink, "location", url.toLocalFile().toUtf8().constData(), "async", FALSE, nullptr);

    if (!gst_element_link_many(queue, convert, rawCaps, encoder, h264Caps, parser, muxer, fileSink, nullptr)) {
        *why = QStringLiteral("The recording branch could not be linked");
        return nullptr;
    }

    GstPad* queueSink = gst_element_get_static_pad(queue, "sink");
    GstPad* ghost = gst_ghost_pad_new("sink", queueSink);
    gst_object_unref(queueSink);
    gst_pad_set_chain_function(ghost, branchChain);
    gst_pad_set_chain_list_function(ghost, branchChainList);
    gst_pad_set_active(ghost, TRUE);
    gst_element_add_pad(bin, ghost);
    branch->sinkPad = GST_PAD(gst_object_ref(ghost));

    GstPad* fileSinkPad = gst_element_get_static_pad(fileSink, "sink");
    gst_pad_add_probe(
        fileSinkPad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, noteEosAtFileSink, new BranchRef(branch), deleteBranchRef);
    gst_object_unref(fileSinkPad);
    GstPad* parserSrc = gst_element_get_static_pad(parser, "src");
    gst_pad_add_probe(parserSrc, GST_PAD_PROBE_TYPE_BUFFER, watchReservedSpace, new BranchRef(branch), deleteBranchRef);
    gst_object_unref(parserSrc);
    // Requested last, so that every published branch has its tee pad (released in teardown).
    branch->teePad = gst_element_request_pad_simple(branch->tee, "src_%u");
    if (!branch->teePad) {
        *why = QStringLiteral("The capture session has no free tee pad");
        return nullptr;
    }
    gst_pad_add_probe(branch->teePad, GST_PAD_PROBE_TYPE_BUFFER, startAtZero, nullptr, nullptr);
    return branch;
}

void GstMovieFileOutput::Core::drain(const std::shared_ptr<Branch>& target)
{
    {
        std::lock_guard lock(mutex);
        if (target->phase != Branch::Phase::recording)
            return;
        target->phase = Branch::Phase::draining;
    }
    gst_pad_add_probe(
        target->teePad, GST_PAD_PROBE_TYPE_IDLE, unlinkAndSendEos, new BranchRef(target), deleteBranchRef);
}

void GstMovieFileOutput::Core::scheduleTeardown(
    const std::shared_ptr<Branch>& target, std::optional<RecordingError> error)
{
    {
        std::lock_guard lock(mutex);
        if (target->phase == Branch::Phase::tearingDown || target->phase == Branch::Phase::finished)
            return;
        if (error && (!target->error || target->error->recordingSuccessfullyFinished.value_or(false)))
            target->error = std::move(error);
        target->phase = Branch::Phase::tearingDown;
        ++teardownsRunning;
    }
    // State changes must not run on the branch's own streaming threads (a bus sync handler).
    gst_element_call_async(
        target->bin,
        [](GstElement*, gpointer ref) {
            if (auto branch = static_cast<BranchRef*>(ref)->lock())
                if (auto core = branch->core.lock())
                    core->teardown(branch);
        },
        new BranchRef(target), deleteBranchRef);
}

void GstMovieFileOutput::Core::teardown(const std::shared_ptr<Branch>& target)
{
    if (target->teePad) {
        if (gst_pad_is_linked(target->teePad))
            gst_pad_unlink(target->teePad, target->sinkPad);
        gst_element_release_request_pad(target->tee, target->teePad);
    }
    // Locked first: a pipeline changing state at the same time must not bring the bin back up.
    gst_element_set_locked_state(target->bin, TRUE);
    gst_element_set_state(target->bin, GST_STATE_NULL);
    if (GST_OBJECT_PARENT(target->bin) == GST_OBJECT(target->pipeline))
        gst_bin_remove(GST_BIN(target->pipeline), target->bin);

    std::optional<RecordingError> error;
    std::shared_ptr<RecordingDelegate> delegate;
    {
        std::lock_guard lock(mutex);
        if (!target->framesWritten && (!target->error || target->error->recordingSuccessfullyFinished.value_or(false)))
            target->error = RecordingError{ QStringLiteral("No frames were recorded"), false };
        error = target->error;
        delegate = std::move(target->delegate);
        if (branch == target) {
            branch.reset();
            recording = false;
        }
    }
    if (delegate)
        delegate->didFinishRecording(target->url, error);
    // Finished only once the delegate knows: detaching waits for this.
    std::lock_guard lock(mutex);
    target->phase = Branch::Phase::finished;
    --teardownsRunning;
    changed.notify_all();
}

void GstMovieFileOutput::Core::completeFile(const std::shared_ptr<Branch>& target)
{
    drain(target);
    {
        std::unique_lock lock(mutex);
        const bool ended = changed.wait_for(lock, finishTimeout, [&] {
            return target->eosAtFileSink || target->phase == Branch::Phase::tearingDown
                || target->phase == Branch::Phase::finished;
        });
        // Without its final index the file still plays up to the last refresh.
        if (!ended && !target->error)
            target->error = RecordingError{ QStringLiteral("The recording could not be finished in time"), true };
    }
    scheduleTeardown(target, std::nullopt);
}

void GstMovieFileOutput::Core::finishAndWait(const std::shared_ptr<Branch>& target)
{
    completeFile(target);
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return target->phase == Branch::Phase::finished; });
}

GstMovieFileOutput::GstMovieFileOutput()
    : d(std::make_shared<Core>())
{
}

GstMovieFileOutput::~GstMovieFileOutput()
{
    detachFromSession();
}

bool GstMovieFileOutput::isRecording() const
{
    return d->recording;
}

void GstMovieFileOutput::setMovieFragmentInterval(MediaTime interval)
{
    const GstClockTime refresh = toClockTime(interval);
    std::lock_guard lock(d->mutex);
    d->indexRefresh = GST_CLOCK_TIME_IS_VALID(refresh) ? refresh : defaultIndexRefresh;
}

void GstMovieFileOutput::setMaxRecordedDuration(MediaTime duration)
{
    const GstClockTime maximum = toClockTime(duration);
    std::lock_guard lock(d->mutex);
    d->maxDuration = GST_CLOCK_TIME_IS_VALID(maximum) ? maximum : defaultMaxDuration;
}

MediaTime GstMovieFileOutput::maxRecordedDuration() const
{
    std::lock_guard lock(d->mutex);
    return { std::int64_t(d->maxDuration / GST_MSECOND), 1000, true };
}

void GstMovieFileOutput::startRecording(const QUrl& outputFileURL, std::shared_ptr<RecordingDelegate> delegate)
{
    QString refusal;
    {
        std::lock_guard lock(d->mutex);
        if (!d->pipeline || !d->tee || GST_STATE_TARGET(d->pipeline) != GST_STATE_PLAYING)
            refusal = QStringLiteral("The capture session is not running");
        else if (d->branch)
            refusal = QStringLiteral("Already recording");
    }
    if (!refusal.isEmpty()) {
        d->failAtOnce(outputFileURL, delegate, refusal);
        return;
    }
    if (!outputFileURL.isLocalFile()) {
        d->failAtOnce(outputFileURL, delegate, QStringLiteral("Recordings can only be written to local files"));
        return;
    }
    // Two recordings started within the same second get the same name; never write over the
    // finished one.
    if (const QFileInfo existing(outputFileURL.toLocalFile()); existing.isFile()) {
        d->failAtOnce(outputFileURL, delegate,
            QStringLiteral("A file named \u201C%1\u201D already exists").arg(existing.fileName()));
        return;
    }
    QString why;
    auto branch = d->makeBranch(outputFileURL, &why);
    if (!branch) {
        d->failAtOnce(outputFileURL, delegate, why);
        return;
    }
    branch->delegate = delegate;
    {
        std::lock_guard lock(d->mutex);
        if (!d->branch) {
            d->branch = branch;
            d->recording = true;
        } else {
            branch.reset();
        }
    }
    if (!branch) {
        d->failAtOnce(outputFileURL, delegate, QStringLiteral("Already recording"));
        return;
    }

    if (!gst_bin_add(GST_BIN(branch->pipeline), branch->bin)) {
        d->scheduleTeardown(branch, RecordingError{ QStringLiteral("The recording branch could not be added"), false });
        return;
    }
    if (!gst_element_sync_state_with_parent(branch->bin)) {
        d->scheduleTeardown(branch, RecordingError{ QStringLiteral("The movie file could not be opened"), false });
        return;
    }
    if (gst_pad_link(branch->teePad, branch->sinkPad) != GST_PAD_LINK_OK)
        d->scheduleTeardown(
            branch, RecordingError{ QStringLiteral("The recording branch could not be linked"), false });
}

void GstMovieFileOutput::stopRecording()
{
    if (auto branch = d->currentBranch())
        d->drain(branch);
}

void GstMovieFileOutput::attachToSession(GstElement* pipeline, GstElement* tee)
{
    detachFromSession();
    g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    std::lock_guard lock(d->mutex);
    d->pipeline = GST_ELEMENT(gst_object_ref(pipeline));
    d->tee = GST_ELEMENT(gst_object_ref(tee));
}

void GstMovieFileOutput::detachFromSession()
{
    sessionWillStop();
    std::unique_lock lock(d->mutex);
    d->changed.wait(lock, [&] { return d->teardownsRunning == 0; });
    d->releaseSession();
}

void GstMovieFileOutput::sessionWillStop()
{
    if (auto branch = d->currentBranch())
        d->finishAndWait(branch);
}

bool GstMovieFileOutput::handleBusMessage(GstMessage* message)
{
    if (!GST_MESSAGE_SRC(message))
        return false;
    const guint64 id = branchIdOf(GST_MESSAGE_SRC(message));
    if (id == 0)
        return false;
    auto branch = d->currentBranch();
    if (!branch || branch->id != id)
        return true;

    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
        d->scheduleTeardown(branch, errorFromMessage(message));
        break;
    case GST_MESSAGE_ELEMENT: {
        const GstStructure* structure = gst_message_get_structure(message);
        if (!structure || !gst_structure_has_name(structure, "GstBinForwarded"))
            break;
        GstMessage* forwarded = nullptr;
        gst_structure_get(structure, "message", GST_TYPE_MESSAGE, &forwarded, nullptr);
        if (forwarded) {
            if (GST_MESSAGE_TYPE(forwarded) == GST_MESSAGE_EOS)
                d->scheduleTeardown(branch, std::nullopt);
            gst_message_unref(forwarded);
        }
        break;
    }
    default:
        break;
    }
    return true;
}

void GstMovieFileOutput::sessionSourceDidFail(const QString&)
{
    if (auto branch = d->currentBranch())
        d->drain(branch);
}

} // namespace pixmoth::capture::gst
