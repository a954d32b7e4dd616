#include "capture/gst/GstMovieFileOutput.h"

#include "capture/CutMovieFile.h"
#include "capture/FragmentHeaderRepair.h"
#include "capture/gst/CaptureLog.h"
#include "capture/gst/H264EncoderChoice.h"
#include "capture/gst/RecordingBin.h"
#include "capture/sound/AacEncoderChoice.h"
#include "capture/sound/SoundTrack.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gst/video/video.h>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace pixmoth::capture::gst {

namespace {

// Bounded by frames, not bytes: at phone sizes the default byte bound holds two frames.
constexpr guint queueFrames = 16;
// The fragment length until one is set. A normal finish rewrites the fragmented file as a plain
// MP4 with one index at the end.
constexpr GstClockTime defaultFragmentDuration
    = GST_SECOND * standardMovieFragmentInterval.value / standardMovieFragmentInterval.timescale;
// The muxer waits this long for a track that lags (sound arrives after its time, and the AAC
// encoder holds a frame) before it writes what it has.
constexpr GstClockTime soundMuxLatency = 300 * GST_MSECOND;
// How long a finishing recording may take before the output gives up on it (and keeps the file
// as far as its fragments got); a normal finish takes well under a second.
constexpr auto finishTimeout = std::chrono::seconds(3);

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

// The raw caps a recording is encoded in: I420 at the frame size the session has when it starts,
// so that a turn of the device mid-recording (another frame shape) is scaled to fit inside that
// size, aspect kept and centred on black, and the file keeps one frame size.
GstCaps* recordingCapsOf(GstElement* tee)
{
    GstCaps* wanted = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr);
    GstPad* sinkPad = gst_element_get_static_pad(tee, "sink");
    if (!sinkPad)
        return wanted;
    if (GstCaps* caps = gst_pad_get_current_caps(sinkPad)) {
        const GstStructure* structure = gst_caps_get_structure(caps, 0);
        int width = 0;
        int height = 0;
        if (gst_structure_get_int(structure, "width", &width) && gst_structure_get_int(structure, "height", &height)
            && width > 0 && height > 0) {
            // H.264 in 4:2:0 needs even dimensions.
            gst_caps_set_simple(wanted, "width", G_TYPE_INT, width & ~1, "height", G_TYPE_INT, height & ~1, nullptr);
            int parN = 1;
            int parD = 1;
            gst_structure_get_fraction(structure, "pixel-aspect-ratio", &parN, &parD);
            gst_caps_set_simple(wanted, "pixel-aspect-ratio", GST_TYPE_FRACTION, parN, parD, nullptr);
        }
        gst_caps_unref(caps);
    }
    gst_object_unref(sinkPad);
    return wanted;
}

RecordingError errorFromMessage(GstMessage* message, const QUrl& url)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    // GStreamer's text is the user-facing one, e.g. "No space left on the resource."; its debug
    // text carries the cause.
    const QString description = error ? QString::fromUtf8(error->message) : QStringLiteral("Recording failed");
    QString line = QStringLiteral("Recording to \u201C%1\u201D failed: %2").arg(url.fileName(), description);
    if (debug && *debug)
        line += QStringLiteral(" (") + QString::fromUtf8(debug) + QLatin1Char(')');
    printCaptureLine(line);
    g_clear_error(&error);
    g_free(debug);
    return { description, false };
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
    // The sound track, when the recording has one, and the sound tee's pad feeding it.
    std::shared_ptr<sound::SoundTrack> sound;
    GstElement* soundTee = nullptr;
    GstPad* soundTeePad = nullptr;
    // Running time at which the last frame that entered the branch ends.
    std::atomic<GstClockTime> pictureEnd{ GST_CLOCK_TIME_NONE };
    // Set when the branch stores the device's own H.264 instead of encoding.
    std::shared_ptr<EncodedVideo> encoded;
    GstClockTime fragmentDuration = defaultFragmentDuration;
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
        if (soundTeePad) {
            if (GST_OBJECT_PARENT(soundTeePad) == GST_OBJECT(soundTee))
                gst_element_release_request_pad(soundTee, soundTeePad);
            gst_object_unref(soundTeePad);
        }
        if (soundTee)
            gst_object_unref(soundTee);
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
    // The tee of the device's sound while it plays; none when there is no sound to record.
    GstElement* soundTee = nullptr;
    bool recordsSound = true;
    std::shared_ptr<Branch> branch;
    std::atomic<bool> recording{ false };
    GstClockTime fragmentDuration = defaultFragmentDuration;
    std::function<std::shared_ptr<EncodedVideo>()> encodedVideo;
    guint64 lastBranchId = 0;
    int teardownsRunning = 0;

    ~Core() { releaseSession(); }

    void releaseSession()
    {
        if (soundTee)
            gst_object_unref(std::exchange(soundTee, nullptr));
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
        // No frame follows: the sound ends where the picture does.
        if (branch->sound)
            branch->sound->pictureEnded(branch->pictureEnd);
    }
    return GST_PAD_PROBE_REMOVE;
}

GstClockTime runningTimeOf(GstPad* pad, GstClockTime time)
{
    GstClockTime runningTime = GST_CLOCK_TIME_NONE;
    if (GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)) {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        runningTime = gst_segment_to_running_time(segment, GST_FORMAT_TIME, time);
        gst_event_unref(event);
    }
    return runningTime;
}

// Moves the first frame of each file to running time 0 and makes it a keyframe; the sound starts
// with it.
GstPadProbeReturn startAtZero(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const GstClockTime runningTime = runningTimeOf(pad, GST_BUFFER_PTS(buffer));
    if (GST_CLOCK_TIME_IS_VALID(runningTime))
        gst_pad_set_offset(pad, gst_pad_get_offset(pad) - gint64(runningTime));
    if (GstPad* peer = gst_pad_get_peer(pad)) {
        gst_pad_send_event(peer,
            gst_video_event_new_downstream_force_key_unit(
                GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, TRUE, 0));
        gst_object_unref(peer);
    }
    if (auto branch = static_cast<BranchRef*>(data)->lock())
        if (branch->sound && GST_CLOCK_TIME_IS_VALID(runningTime))
            branch->sound->pictureStarted(runningTime);
    return GST_PAD_PROBE_REMOVE;
}

// The device's own stream can only be stored from a keyframe on; that one starts the file.
GstPadProbeReturn startAtKeyframe(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    if (GST_BUFFER_FLAG_IS_SET(GST_PAD_PROBE_INFO_BUFFER(info), GST_BUFFER_FLAG_DELTA_UNIT))
        return GST_PAD_PROBE_DROP;
    return startAtZero(pad, info, data);
}

// Notes that the muxer got a frame: a branch that ends without one wrote no usable file. The sound
// starts where that frame is in the file.
GstPadProbeReturn noteFramesWritten(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    if (auto branch = static_cast<BranchRef*>(data)->lock()) {
        branch->framesWritten = true;
        if (branch->sound)
            branch->sound->pictureEncoded(runningTimeOf(pad, GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info))));
    }
    return GST_PAD_PROBE_REMOVE;
}

// Keeps where the last frame into the branch ends, for the sound to end there too.
GstPadProbeReturn notePictureEnd(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    // The pad's offset moves running time to the file's; the sound's cut is in the session's.
    const GstClockTime start = runningTimeOf(pad, GST_BUFFER_PTS(buffer));
    if (!GST_CLOCK_TIME_IS_VALID(start))
        return GST_PAD_PROBE_OK;
    const GstClockTime duration = GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0;
    if (auto branch = static_cast<BranchRef*>(data)->lock()) {
        branch->pictureEnd = start + duration;
        branch->sound->pictureAt(start);
    }
    return GST_PAD_PROBE_OK;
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

// The muxer can leave a sample's duration or size to a default it no longer states (always so in
// runs of digital silence): each fragment header is completed on its way to the file, for a file
// cut by a crash to read right. Finished files get a new index of their own.
GstPadProbeReturn completeFragmentHeader(GstPad*, GstPadProbeInfo* info, gpointer)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const gsize size = gst_buffer_get_size(buffer);
    char head[8];
    if (size < sizeof head || size > G_MAXINT32 || gst_buffer_extract(buffer, 0, head, sizeof head) != sizeof head
        || std::memcmp(head + 4, "moof", 4) != 0)
        return GST_PAD_PROBE_OK;
    QByteArray moof(qsizetype(size), Qt::Uninitialized);
    gst_buffer_extract(buffer, 0, moof.data(), size);
    if (!repairFragmentHeader(moof))
        return GST_PAD_PROBE_OK;
    buffer = gst_buffer_make_writable(buffer);
    gst_buffer_fill(buffer, 0, moof.constData(), size);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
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
    GstElement* soundTee = nullptr;
    bool recordsSound = false;
    {
        std::lock_guard lock(mutex);
        branch->id = ++lastBranchId;
        branch->pipeline = GST_ELEMENT(gst_object_ref(pipeline));
        branch->tee = GST_ELEMENT(gst_object_ref(tee));
        branch->fragmentDuration = fragmentDuration;
        if (this->soundTee)
            soundTee = GST_ELEMENT(gst_object_ref(this->soundTee));
        recordsSound = this->recordsSound;
    }
    // Held for this call only; the branch keeps its own reference.
    const std::unique_ptr<GstElement, void (*)(GstElement*)> soundTeeHold(soundTee, [](GstElement* element) {
        if (element)
            gst_object_unref(element);
    });

    const std::string binName = "recording-" + std::to_string(branch->id);
    // A session that stops its pipeline while a file is open gets the file completed first.
    GstElement* bin = makeRecordingBin(binName.c_str(), [ref = BranchRef(branch)] {
        if (auto target = ref.lock())
            if (auto core = target->core.lock())
                core->completeFile(target);
    });
    branch->bin = GST_ELEMENT(gst_object_ref_sink(bin));
    g_object_set(bin, "message-forward", TRUE, nullptr);

    std::function<std::shared_ptr<EncodedVideo>()> encodedVideoOf;
    {
        std::lock_guard lock(mutex);
        encodedVideoOf = encodedVideo;
    }
    // A device that sends H.264 itself is stored as it came: no decoding, no encoding again.
    if (encodedVideoOf)
        branch->encoded = encodedVideoOf();
    const bool passthrough = branch->encoded != nullptr;
    if (passthrough) {
        gst_object_unref(branch->tee);
        branch->tee = GST_ELEMENT(gst_object_ref(branch->encoded->tee()));
    }

    GstElement* queue = makeElement("queue", "queue", why);
    GstElement* convert = passthrough ? nullptr : makeElement("videoconvert", "convert", why);
    GstElement* scale = passthrough ? nullptr : makeElement("videoscale", "scale", why);
    GstElement* rawCaps = passthrough ? nullptr : makeElement("capsfilter", "raw-caps", why);
    const H264EncoderChoice& encoderChoice = h264EncoderChoice();
    GstElement* encoder = nullptr;
    if (!passthrough) {
        announceH264Encoder(encoderChoice);
        encoder = makeH264Encoder(encoderChoice, framesPerSecondOf(branch->tee));
        if (!encoder)
            *why = QStringLiteral("The H.264 encoder %1 is missing")
                       .arg(QString::fromStdString(h264EncoderChoice().factoryName));
    }
    GstElement* h264Caps = makeElement("capsfilter", "h264-caps", why);
    GstElement* parser = makeElement("h264parse", "parser", why);
    GstElement* muxer = makeElement("mp4mux", "muxer", why);
    GstElement* fileSink = makeElement("filesink", "file", why);
    const std::vector<GstElement*> elements = passthrough
        ? std::vector<GstElement*>{ queue, parser, h264Caps, muxer, fileSink }
        : std::vector<GstElement*>{ queue, convert, scale, rawCaps, encoder, h264Caps, parser, muxer, fileSink };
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
    if (passthrough) {
        // A stored stream cannot lose a picture without breaking the ones that refer to it;
        // storing costs next to nothing, so it never falls behind for long.
        g_object_set(queue, "max-size-buffers", 8 * queueFrames, nullptr);
        GstCaps* stored = gst_caps_from_string("video/x-h264,stream-format=avc,alignment=au");
        g_object_set(h264Caps, "caps", stored, nullptr);
        gst_caps_unref(stored);
    } else {
        gst_util_set_object_arg(G_OBJECT(queue), "leaky", "upstream");
        g_object_set(scale, "add-borders", TRUE, nullptr);
        GstCaps* raw = recordingCapsOf(branch->tee);
        g_object_set(rawCaps, "caps", raw, nullptr);
        gst_caps_unref(raw);
        GstCaps* browserSafe = recordingH264Caps(encoderChoice);
        g_object_set(h264Caps, "caps", browserSafe, nullptr);
        gst_caps_unref(browserSafe);
    }

    const guint fragmentMs = guint(std::max<GstClockTime>(1, branch->fragmentDuration / GST_MSECOND));
    g_object_set(muxer, "fragment-duration", fragmentMs, nullptr);
    gst_util_set_object_arg(G_OBJECT(muxer), "fragment-mode", "first-moov-then-finalise");
    // Unbuffered: every fragment is in the file as soon as the muxer hands it over.
    g_object_set(fileSink, "location", QFile::encodeName(url.toLocalFile()).constData(), "async", FALSE, nullptr);
    gst_util_set_object_arg(G_OBJECT(fileSink), "buffer-mode", "unbuffered");

    bool linked = true;
    for (std::size_t i = 0; i + 1 < elements.size(); ++i)
        linked = linked && gst_element_link(elements[i], elements[i + 1]);
    if (!linked) {
        *why = QStringLiteral("The recording branch could not be linked");
        return nullptr;
    }

    GstPad* queueSink = gst_element_get_static_pad(queue, "sink");
    GstPad* ghost = gst_ghost_pad_new("sink", queueSink);
    gst_object_unref(queueSink);
    // A failing branch must never stop the tee (and with it the preview). Frames pass by
    // reference; the source's pool is sized for the queue and the encoder to hold them.
    makeChainNeverFail(ghost);
    gst_pad_set_active(ghost, TRUE);
    gst_element_add_pad(bin, ghost);
    branch->sinkPad = GST_PAD(gst_object_ref(ghost));

    GstPad* fileSinkPad = gst_element_get_static_pad(fileSink, "sink");
    gst_pad_add_probe(
        fileSinkPad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, noteEosAtFileSink, new BranchRef(branch), deleteBranchRef);
    gst_pad_add_probe(fileSinkPad, GST_PAD_PROBE_TYPE_BUFFER, completeFragmentHeader, nullptr, nullptr);
    gst_object_unref(fileSinkPad);
    GstPad* parserSrc = gst_element_get_static_pad(parser, "src");
    gst_pad_add_probe(parserSrc, GST_PAD_PROBE_TYPE_BUFFER, noteFramesWritten, new BranchRef(branch), deleteBranchRef);
    gst_object_unref(parserSrc);
    if (soundTee && recordsSound) {
        QString silent;
        branch->sound = sound::SoundTrack::build(bin, muxer, sound::aacEncoderChoice(), &silent);
        if (branch->sound) {
            g_object_set(muxer, "latency", guint64(soundMuxLatency), nullptr);
        } else {
            printCaptureLine(
                QStringLiteral("Recording to \u201C%1\u201D without sound: %2").arg(url.fileName(), silent));
        }
    }
    // Requested last, so that every published branch has its tee pads (released in teardown).
    branch->teePad = gst_element_request_pad_simple(branch->tee, "src_%u");
    if (!branch->teePad) {
        *why = QStringLiteral("The capture session has no free tee pad");
        return nullptr;
    }
    gst_pad_add_probe(branch->teePad, GST_PAD_PROBE_TYPE_BUFFER, passthrough ? startAtKeyframe : startAtZero,
        new BranchRef(branch), deleteBranchRef);
    if (branch->sound) {
        gst_pad_add_probe(
            branch->teePad, GST_PAD_PROBE_TYPE_BUFFER, notePictureEnd, new BranchRef(branch), deleteBranchRef);
        branch->soundTee = GST_ELEMENT(gst_object_ref(soundTee));
        branch->soundTeePad = gst_element_request_pad_simple(soundTee, "src_%u");
        if (!branch->soundTeePad) {
            *why = QStringLiteral("The capture session has no free sound tee pad");
            return nullptr;
        }
        branch->sound->setSourcePad(branch->soundTeePad);
    }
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
    // Nothing of the track may wait for a frame any more, or the bin could not stop.
    if (target->sound)
        target->sound->endNow();
    if (target->soundTeePad) {
        if (gst_pad_is_linked(target->soundTeePad))
            gst_pad_unlink(target->soundTeePad, target->sound->sinkPad());
        gst_element_release_request_pad(target->soundTee, target->soundTeePad);
    }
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
    bool cut = false;
    {
        std::lock_guard lock(mutex);
        if (!target->framesWritten && (!target->error || target->error->recordingSuccessfullyFinished.value_or(false)))
            target->error = RecordingError{ QStringLiteral("No frames were recorded"), false };
        error = target->error;
        // An error on the way counts even when an end of stream followed it: the final index
        // could not be written then.
        cut = target->framesWritten
            && (!target->eosAtFileSink || (error && !error->recordingSuccessfullyFinished.value_or(false)));
    }
    // A file that was not finished (a write that failed part-way on a full disk, a finish that
    // timed out) keeps the fragments written before that, cut back to the last whole one.
    if (cut && trimCutMovie(target->url.toLocalFile()) && error)
        error->recordingSuccessfullyFinished = true;
    // A take without a single frame is a head that plays nothing: it is not left behind. The
    // name was free when the take started, so the file is this take's own.
    if (!target->framesWritten)
        QFile::remove(target->url.toLocalFile());
    {
        std::lock_guard lock(mutex);
        delegate = std::move(target->delegate);
        if (branch == target) {
            branch.reset();
            recording = false;
        }
    }
    if (target->encoded)
        target->encoded->recordingDidEnd();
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
        // Without its final index the file still plays up to its last fragment.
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
    const GstClockTime duration = toClockTime(interval);
    std::lock_guard lock(d->mutex);
    d->fragmentDuration = GST_CLOCK_TIME_IS_VALID(duration) ? duration : defaultFragmentDuration;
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
    // finished one. The file is made here, for the owner alone whatever the umask; the file sink
    // then writes into it.
    const QByteArray path = QFile::encodeName(outputFileURL.toLocalFile());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        const int error = errno;
        d->failAtOnce(outputFileURL, delegate,
            error == EEXIST
                ? QStringLiteral("A file named \u201C%1\u201D already exists").arg(outputFileURL.fileName())
                : QStringLiteral("The file \u201C%1\u201D could not be made: %2")
                      .arg(outputFileURL.fileName(), QString::fromLocal8Bit(std::strerror(error))));
        return;
    }
    ::fchmod(fd, 0600); // an ACL's default entries could have widened it
    ::close(fd);
    QString why;
    auto branch = d->makeBranch(outputFileURL, &why);
    if (!branch) {
        ::unlink(path.constData());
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
        ::unlink(path.constData());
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
    // The device's own stream comes from inside its source's bin.
    const GstPadLinkCheck checks = branch->encoded ? GST_PAD_LINK_CHECK_CAPS : GST_PAD_LINK_CHECK_DEFAULT;
    if (gst_pad_link_full(branch->teePad, branch->sinkPad, checks) != GST_PAD_LINK_OK) {
        d->scheduleTeardown(
            branch, RecordingError{ QStringLiteral("The recording branch could not be linked"), false });
        return;
    }
    if (branch->encoded)
        branch->encoded->requestKeyframe();
    // Sound that cannot be linked leaves the recording silent, never failed.
    if (branch->sound && gst_pad_link(branch->soundTeePad, branch->sound->sinkPad()) != GST_PAD_LINK_OK) {
        printCaptureLine(QStringLiteral("Recording to \u201C%1\u201D without sound: the sound could not be linked")
                             .arg(outputFileURL.fileName()));
        branch->sound->endNow();
    }
}

void GstMovieFileOutput::setRecordsSound(bool recordsSound)
{
    std::lock_guard lock(d->mutex);
    d->recordsSound = recordsSound;
}

void GstMovieFileOutput::setSoundSource(GstElement* soundTee)
{
    std::lock_guard lock(d->mutex);
    if (d->soundTee)
        gst_object_unref(std::exchange(d->soundTee, nullptr));
    if (soundTee)
        d->soundTee = GST_ELEMENT(gst_object_ref(soundTee));
}

void GstMovieFileOutput::soundSourceDidFail()
{
    {
        std::lock_guard lock(d->mutex);
        if (d->soundTee)
            gst_object_unref(std::exchange(d->soundTee, nullptr));
    }
    if (auto branch = d->currentBranch())
        if (branch->sound)
            branch->sound->endNow();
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

void GstMovieFileOutput::setEncodedVideoSource(std::function<std::shared_ptr<EncodedVideo>()> source)
{
    std::lock_guard lock(d->mutex);
    d->encodedVideo = std::move(source);
}

void GstMovieFileOutput::detachFromSession()
{
    sessionWillStop();
    std::unique_lock lock(d->mutex);
    d->changed.wait(lock, [&] { return d->teardownsRunning == 0; });
    d->releaseSession();
    d->encodedVideo = nullptr;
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
    case GST_MESSAGE_ERROR: {
        bool first = false;
        {
            std::lock_guard lock(d->mutex);
            first = branch->phase == Branch::Phase::recording || branch->phase == Branch::Phase::draining;
        }
        // The first error is the cause; those after it follow from it.
        if (first)
            d->scheduleTeardown(branch, errorFromMessage(message, branch->url));
        break;
    }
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
