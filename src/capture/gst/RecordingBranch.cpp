#include "capture/gst/RecordingBranch.h"

#include "capture/FragmentHeaderRepair.h"
#include "capture/gst/CaptureLog.h"
#include "capture/gst/GstDeviceFacts.h"
#include "capture/gst/H264EncoderChoice.h"
#include "capture/gst/RecordingBin.h"
#include "capture/sound/AacEncoderChoice.h"
#include "capture/sound/SoundTrack.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <gst/video/video.h>
#include <string>
#include <vector>

namespace pixmoth::capture::gst {

namespace {

// Bounded by frames, not bytes: at phone sizes the default byte bound holds two frames.
constexpr guint queueFrames = 16;
// The muxer waits this long for a track that lags (sound arrives after its time, and the AAC
// encoder holds a frame) before it writes what it has.
constexpr GstClockTime soundMuxLatency = 300 * GST_MSECOND;

GQuark branchQuark()
{
    static const GQuark quark = g_quark_from_static_string("pixmoth-recording-branch");
    return quark;
}

int framesPerSecondOf(GstElement* tee)
{
    const GstRef<GstPad> sinkPad(gst_element_get_static_pad(tee, "sink"));
    NegotiatedFormat format;
    if (!readNegotiatedFormat(sinkPad.get(), format) || format.rateNumerator <= 0 || format.rateDenominator <= 0)
        return 0;
    return (format.rateNumerator + format.rateDenominator - 1) / format.rateDenominator;
}

// The raw caps a recording is encoded in: I420 at the frame size the session has when it starts,
// so that a turn of the device mid-recording (another frame shape) is scaled to fit inside that
// size, aspect kept and centred on black, and the file keeps one frame size.
GstCaps* recordingCapsOf(GstElement* tee)
{
    GstCaps* wanted = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr);
    const GstRef<GstPad> sinkPad(gst_element_get_static_pad(tee, "sink"));
    NegotiatedFormat format;
    if (!readNegotiatedFormat(sinkPad.get(), format) || format.description.width <= 0 || format.description.height <= 0)
        return wanted;
    // H.264 in 4:2:0 needs even dimensions.
    gst_caps_set_simple(wanted, "width", G_TYPE_INT, format.description.width & ~1, "height", G_TYPE_INT,
        format.description.height & ~1, "pixel-aspect-ratio", GST_TYPE_FRACTION, format.pixelAspectNumerator,
        format.pixelAspectDenominator, nullptr);
    return wanted;
}

using BranchRef = std::weak_ptr<RecordingBranch>;

void deleteBranchRef(gpointer data)
{
    delete static_cast<BranchRef*>(data);
}

// Unlinks the branch from the tee and pushes EOS into it; runs when the tee pad is idle.
GstPadProbeReturn unlinkAndSendEos(GstPad* pad, GstPadProbeInfo*, gpointer data)
{
    if (auto branch = static_cast<BranchRef*>(data)->lock()) {
        gst_pad_unlink(pad, branch->sinkPad.get());
        gst_pad_send_event(branch->sinkPad.get(), gst_event_new_eos());
        // No frame follows: the sound ends where the picture does.
        if (branch->sound)
            branch->sound->pictureEnded(branch->pictureEnd);
    }
    return GST_PAD_PROBE_REMOVE;
}

GstClockTime runningTimeOf(GstPad* pad, GstClockTime time)
{
    GstClockTime runningTime = GST_CLOCK_TIME_NONE;
    if (const GstRef<GstEvent> event{ gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0) }) {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event.get(), &segment);
        runningTime = gst_segment_to_running_time(segment, GST_FORMAT_TIME, time);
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
    if (const GstRef<GstPad> peer{ gst_pad_get_peer(pad) })
        gst_pad_send_event(peer.get(),
            gst_video_event_new_downstream_force_key_unit(
                GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, TRUE, 0));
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

// Tells the output that EOS reached the file sink, for a session that waits on the file without
// its bus.
GstPadProbeReturn noteEosAtFileSink(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS)
        return GST_PAD_PROBE_OK;
    if (auto branch = static_cast<BranchRef*>(data)->lock())
        if (branch->endReachedFile)
            branch->endReachedFile(branch);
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

void addProbe(GstElement* element, const char* pad, GstPadProbeType type, GstPadProbeCallback callback,
    const RecordingBranchPtr& branch)
{
    const GstRef<GstPad> target(gst_element_get_static_pad(element, pad));
    gst_pad_add_probe(target.get(), type, callback, new BranchRef(branch), deleteBranchRef);
}

// Releases a request pad of `element` unless it was released already.
void releaseIfHeld(GstElement* element, GstPad* pad)
{
    if (pad && element && GST_OBJECT_PARENT(pad) == GST_OBJECT(element))
        gst_element_release_request_pad(element, pad);
}

} // namespace

RecordingBranchPtr RecordingBranch::build(const RecordingBranchSetup& setup, QString* why)
{
    auto branch = std::make_shared<RecordingBranch>();
    branch->id = setup.id;
    branch->url = setup.url;
    branch->endReachedFile = setup.endReachedFile;
    branch->pipeline.reset(GST_ELEMENT(gst_object_ref(setup.pipeline)));
    branch->encoded = setup.encoded;
    // A device that sends H.264 itself is stored as it came: no decoding, no encoding again.
    const bool passthrough = branch->encoded != nullptr;
    branch->tee.reset(GST_ELEMENT(gst_object_ref(passthrough ? branch->encoded->tee() : setup.tee)));

    const std::string binName = "recording-" + std::to_string(branch->id);
    // A session that stops its pipeline while a file is open gets the file completed first.
    GstElement* bin = makeRecordingBin(binName.c_str(), [ref = BranchRef(branch), before = setup.beforeStopping] {
        if (auto target = ref.lock(); target && before)
            before(target);
    });
    branch->bin.reset(GST_ELEMENT(gst_object_ref_sink(bin)));
    g_object_set(bin, "message-forward", TRUE, nullptr);

    GstElement* queue = makeElement("queue", "queue", why);
    GstElement* convert = passthrough ? nullptr : makeElement("videoconvert", "convert", why);
    GstElement* scale = passthrough ? nullptr : makeElement("videoscale", "scale", why);
    GstElement* rawCaps = passthrough ? nullptr : makeElement("capsfilter", "raw-caps", why);
    const H264EncoderChoice& encoderChoice = h264EncoderChoice();
    GstElement* encoder = nullptr;
    if (!passthrough) {
        announceH264Encoder(encoderChoice);
        encoder = makeH264Encoder(encoderChoice, framesPerSecondOf(branch->tee.get()));
        if (!encoder)
            *why = QStringLiteral("The H.264 encoder %1 is missing")
                       .arg(QString::fromStdString(h264EncoderChoice().factoryName));
    }
    GstElement* h264Caps = makeElement("capsfilter", "h264-caps", why);
    GstElement* parser = makeElement("h264parse", "parser", why);
    GstElement* muxer = makeElement("mp4mux", "muxer", why);
    GstElement* fileSink = makeElement("filesink", "file", why);
    const bool made = passthrough
        ? allElementsMade({ queue, parser, h264Caps, muxer, fileSink })
        : allElementsMade({ queue, convert, scale, rawCaps, encoder, h264Caps, parser, muxer, fileSink });
    if (!made)
        return nullptr;
    const std::vector<GstElement*> elements = passthrough
        ? std::vector<GstElement*>{ queue, parser, h264Caps, muxer, fileSink }
        : std::vector<GstElement*>{ queue, convert, scale, rawCaps, encoder, h264Caps, parser, muxer, fileSink };
    for (GstElement* element : elements) {
        g_object_set_qdata(G_OBJECT(element), branchQuark(), GSIZE_TO_POINTER(branch->id));
        gst_bin_add(GST_BIN(bin), element);
    }
    g_object_set_qdata(G_OBJECT(bin), branchQuark(), GSIZE_TO_POINTER(branch->id));

    // The preview goes first: a slow encoder drops recording frames, never live ones.
    g_object_set(queue, "max-size-buffers", queueFrames, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    if (passthrough) {
        // A stored stream cannot lose a picture without breaking the ones that refer to it;
        // storing costs next to nothing, so it never falls behind for long.
        g_object_set(queue, "max-size-buffers", 8 * queueFrames, nullptr);
        const GstRef<GstCaps> stored(gst_caps_from_string("video/x-h264,stream-format=avc,alignment=au"));
        g_object_set(h264Caps, "caps", stored.get(), nullptr);
    } else {
        gst_util_set_object_arg(G_OBJECT(queue), "leaky", "upstream");
        g_object_set(scale, "add-borders", TRUE, nullptr);
        const GstRef<GstCaps> raw(recordingCapsOf(branch->tee.get()));
        g_object_set(rawCaps, "caps", raw.get(), nullptr);
        const GstRef<GstCaps> browserSafe(recordingH264Caps(encoderChoice));
        g_object_set(h264Caps, "caps", browserSafe.get(), nullptr);
    }

    const guint fragmentMs = guint(std::max<GstClockTime>(1, setup.fragmentDuration / GST_MSECOND));
    g_object_set(muxer, "fragment-duration", fragmentMs, nullptr);
    gst_util_set_object_arg(G_OBJECT(muxer), "fragment-mode", "first-moov-then-finalise");
    // Unbuffered: every fragment is in the file as soon as the muxer hands it over.
    g_object_set(fileSink, "location", QFile::encodeName(setup.url.toLocalFile()).constData(), "async", FALSE, nullptr);
    gst_util_set_object_arg(G_OBJECT(fileSink), "buffer-mode", "unbuffered");

    bool linked = true;
    for (std::size_t i = 0; i + 1 < elements.size(); ++i)
        linked = linked && gst_element_link(elements[i], elements[i + 1]);
    if (!linked) {
        *why = QStringLiteral("The recording branch could not be linked");
        return nullptr;
    }

    const GstRef<GstPad> queueSink(gst_element_get_static_pad(queue, "sink"));
    GstPad* ghost = gst_ghost_pad_new("sink", queueSink.get());
    // A failing branch must never stop the tee (and with it the preview). Frames pass by
    // reference; the source's pool is sized for the queue and the encoder to hold them.
    makeChainNeverFail(ghost);
    gst_pad_set_active(ghost, TRUE);
    gst_element_add_pad(bin, ghost);
    branch->sinkPad.reset(GST_PAD(gst_object_ref(ghost)));

    addProbe(fileSink, "sink", GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, noteEosAtFileSink, branch);
    const GstRef<GstPad> fileSinkPad(gst_element_get_static_pad(fileSink, "sink"));
    gst_pad_add_probe(fileSinkPad.get(), GST_PAD_PROBE_TYPE_BUFFER, completeFragmentHeader, nullptr, nullptr);
    addProbe(parser, "src", GST_PAD_PROBE_TYPE_BUFFER, noteFramesWritten, branch);
    if (setup.soundTee) {
        QString silent;
        branch->sound = sound::SoundTrack::build(bin, muxer, sound::aacEncoderChoice(), &silent);
        if (branch->sound) {
            g_object_set(muxer, "latency", guint64(soundMuxLatency), nullptr);
        } else {
            printCaptureLine(
                QStringLiteral("Recording to \u201C%1\u201D without sound: %2").arg(setup.url.fileName(), silent));
        }
    }
    // Requested last, so that every built branch has its tee pads (released when it is dismantled).
    branch->teePad.reset(gst_element_request_pad_simple(branch->tee.get(), "src_%u"));
    if (!branch->teePad) {
        *why = QStringLiteral("The capture session has no free tee pad");
        return nullptr;
    }
    gst_pad_add_probe(branch->teePad.get(), GST_PAD_PROBE_TYPE_BUFFER, passthrough ? startAtKeyframe : startAtZero,
        new BranchRef(branch), deleteBranchRef);
    if (branch->sound) {
        gst_pad_add_probe(
            branch->teePad.get(), GST_PAD_PROBE_TYPE_BUFFER, notePictureEnd, new BranchRef(branch), deleteBranchRef);
        branch->soundTee.reset(GST_ELEMENT(gst_object_ref(setup.soundTee)));
        branch->soundTeePad.reset(gst_element_request_pad_simple(setup.soundTee, "src_%u"));
        if (!branch->soundTeePad) {
            *why = QStringLiteral("The capture session has no free sound tee pad");
            return nullptr;
        }
        branch->sound->setSourcePad(branch->soundTeePad.get());
    }
    return branch;
}

RecordingBranch::~RecordingBranch()
{
    // A branch that never went live still holds its tee pads.
    releaseIfHeld(soundTee.get(), soundTeePad.get());
    releaseIfHeld(tee.get(), teePad.get());
}

std::optional<QString> RecordingBranch::goLive()
{
    if (!gst_bin_add(GST_BIN(pipeline.get()), bin.get()))
        return QStringLiteral("The recording branch could not be added");
    if (!gst_element_sync_state_with_parent(bin.get()))
        return QStringLiteral("The movie file could not be opened");
    // The device's own stream comes from inside its source's bin.
    const GstPadLinkCheck checks = encoded ? GST_PAD_LINK_CHECK_CAPS : GST_PAD_LINK_CHECK_DEFAULT;
    if (gst_pad_link_full(teePad.get(), sinkPad.get(), checks) != GST_PAD_LINK_OK)
        return QStringLiteral("The recording branch could not be linked");
    if (encoded)
        encoded->requestKeyframe();
    if (sound && gst_pad_link(soundTeePad.get(), sound->sinkPad()) != GST_PAD_LINK_OK) {
        printCaptureLine(QStringLiteral("Recording to \u201C%1\u201D without sound: the sound could not be linked")
                             .arg(url.fileName()));
        sound->endNow();
    }
    return std::nullopt;
}

void RecordingBranch::unlinkAndEnd()
{
    gst_pad_add_probe(
        teePad.get(), GST_PAD_PROBE_TYPE_IDLE, unlinkAndSendEos, new BranchRef(weak_from_this()), deleteBranchRef);
}

void RecordingBranch::dismantle()
{
    // Nothing of the track may wait for a frame any more, or the bin could not stop.
    if (sound)
        sound->endNow();
    if (soundTeePad) {
        if (gst_pad_is_linked(soundTeePad.get()))
            gst_pad_unlink(soundTeePad.get(), sound->sinkPad());
        gst_element_release_request_pad(soundTee.get(), soundTeePad.get());
    }
    if (teePad) {
        if (gst_pad_is_linked(teePad.get()))
            gst_pad_unlink(teePad.get(), sinkPad.get());
        gst_element_release_request_pad(tee.get(), teePad.get());
    }
    // Locked first: a pipeline changing state at the same time must not bring the bin back up.
    gst_element_set_locked_state(bin.get(), TRUE);
    gst_element_set_state(bin.get(), GST_STATE_NULL);
    if (GST_OBJECT_PARENT(bin.get()) == GST_OBJECT(pipeline.get()))
        gst_bin_remove(GST_BIN(pipeline.get()), bin.get());
}

guint64 recordingBranchIdOf(GstObject* object)
{
    GstRef<GstObject> held(GST_OBJECT(gst_object_ref(object)));
    while (held) {
        const auto id = GPOINTER_TO_SIZE(g_object_get_qdata(G_OBJECT(held.get()), branchQuark()));
        if (id != 0)
            return id;
        held.reset(gst_object_get_parent(held.get()));
    }
    return 0;
}

} // namespace pixmoth::capture::gst
