#include "capture/gst/OverlayBranch.h"

#include "capture/PreviewScale.h"
#include "capture/gst/ScaledSize.h"

#include <chrono>
#include <condition_variable>
#include <gst/video/videooverlay.h>

namespace pixmoth::capture::gst {

namespace {

// A tee pad is idle between two frames: the wait for it is at most one push into a leaky queue.
constexpr std::chrono::seconds unlinkTimeout{ 2 };
constexpr const char* binName = "overlay-branch";
constexpr const char* queueName = "overlay-queue";

struct Unlink {
    std::mutex mutex;
    std::condition_variable done;
    bool unlinked = false;
};

GstPadProbeReturn unlinkWhenIdle(GstPad* teePad, GstPadProbeInfo*, gpointer data)
{
    auto* unlink = static_cast<std::shared_ptr<Unlink>*>(data);
    if (const GstRef<GstPad> peer(gst_pad_get_peer(teePad)); peer)
        gst_pad_unlink(teePad, peer.get());
    {
        std::lock_guard lock((*unlink)->mutex);
        (*unlink)->unlinked = true;
    }
    (*unlink)->done.notify_all();
    return GST_PAD_PROBE_REMOVE;
}

} // namespace

std::unique_ptr<OverlayBranch> OverlayBranch::make(const char* sinkFactory, guintptr window)
{
    // Held until the bin has it, so that a sink which draws into no window is simply dropped.
    const GstRef<GstElement> ownedSink = makeOwnedElement(sinkFactory, "overlay-sink");
    if (!ownedSink || !GST_IS_VIDEO_OVERLAY(ownedSink.get()))
        return nullptr;
    GstElement* sink = ownedSink.get();
    GstElement* queue = gst_element_factory_make("queue", queueName);
    GstElement* scale = gst_element_factory_make("videoscale", "overlay-scale");
    GstElement* scaleFilter = gst_element_factory_make("capsfilter", "overlay-size");
    GstElement* convert = gst_element_factory_make("videoconvert", "overlay-convert");
    if (!allElementsMade({ queue, scale, scaleFilter, convert }))
        return nullptr;
    std::unique_ptr<OverlayBranch> branch(new OverlayBranch);
    branch->m_window = window;
    branch->m_bin.reset(GST_ELEMENT(gst_object_ref_sink(gst_bin_new(binName))));
    // As the other preview: bounded by buffers, dropping the oldest.
    g_object_set(queue, "max-size-buffers", 3u, "max-size-bytes", 0u, "max-size-time", guint64(0), "leaky",
        2 /* downstream */, nullptr);
    // Shown as soon as it is scaled; the sink takes no part in the pipeline's preroll, so a branch
    // linked into a playing pipeline or dropping frames never holds its state back. The window's
    // input stays with the app (a second client asking for its button presses is refused).
    g_object_set(sink, "sync", FALSE, "async", FALSE, "qos", FALSE, "handle-events", FALSE, nullptr);
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), window);
    gst_bin_add_many(GST_BIN(branch->m_bin.get()), queue, scale, scaleFilter, convert, sink, nullptr);
    if (!gst_element_link_many(queue, scale, scaleFilter, convert, sink, nullptr))
        return nullptr;
    const GstRef<GstPad> queueSink(gst_element_get_static_pad(queue, "sink"));
    gst_element_add_pad(branch->m_bin.get(), gst_ghost_pad_new("sink", queueSink.get()));
    const GstRef<GstPad> queueSource(gst_element_get_static_pad(queue, "src"));
    gst_pad_add_probe(queueSource.get(),
        GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM), &OverlayBranch::onQueueData,
        branch.get(), nullptr);
    const GstRef<GstPad> sinkPad(gst_element_get_static_pad(sink, "sink"));
    gst_pad_add_probe(sinkPad.get(), GST_PAD_PROBE_TYPE_BUFFER, &OverlayBranch::onSinkBuffer, branch.get(), nullptr);
    branch->m_scaleFilter = scaleFilter;
    branch->m_sink = sink;
    return branch;
}

OverlayBranch::~OverlayBranch()
{
    dismantle();
}

bool OverlayBranch::goLive(GstElement* pipeline, GstElement* tee)
{
    if (m_pipeline || !pipeline || !tee)
        return false;
    // Opened here first: in a pipeline a sink that cannot open its display would fail the
    // pipeline's next start, the picture's source with it.
    if (gst_element_set_state(m_sink, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(m_sink, GST_STATE_NULL);
        return false;
    }
    if (!gst_bin_add(GST_BIN(pipeline), m_bin.get()))
        return false;
    m_pipeline.reset(GST_ELEMENT(gst_object_ref(pipeline)));
    m_tee.reset(GST_ELEMENT(gst_object_ref(tee)));
    if (!gst_element_sync_state_with_parent(m_bin.get()))
        return false;
    m_teePad.reset(gst_element_request_pad_simple(tee, "src_%u"));
    const GstRef<GstPad> binSink(gst_element_get_static_pad(m_bin.get(), "sink"));
    return m_teePad && gst_pad_link(m_teePad.get(), binSink.get()) == GST_PAD_LINK_OK;
}

void OverlayBranch::dismantle()
{
    if (!m_pipeline)
        return;
    m_shown = false;
    if (m_teePad) {
        // Unlinked between two frames, so no push is under way into the bin when it stops.
        auto unlink = std::make_shared<Unlink>();
        gst_pad_add_probe(m_teePad.get(), GST_PAD_PROBE_TYPE_IDLE, &unlinkWhenIdle, new std::shared_ptr<Unlink>(unlink),
            [](gpointer data) { delete static_cast<std::shared_ptr<Unlink>*>(data); });
        std::unique_lock lock(unlink->mutex);
        unlink->done.wait_for(lock, unlinkTimeout, [&] { return unlink->unlinked; });
        lock.unlock();
        gst_element_release_request_pad(m_tee.get(), m_teePad.get());
        m_teePad.reset();
    }
    // Locked first: a pipeline changing state at the same time must not bring the bin back up.
    // Once in NULL the sink has let go of the window.
    gst_element_set_locked_state(m_bin.get(), TRUE);
    gst_element_set_state(m_bin.get(), GST_STATE_NULL);
    if (GST_OBJECT_PARENT(m_bin.get()) == GST_OBJECT(m_pipeline.get()))
        gst_bin_remove(GST_BIN(m_pipeline.get()), m_bin.get());
    m_pipeline.reset();
}

void OverlayBranch::setTarget(QSize pixels, bool shown)
{
    std::lock_guard lock(m_mutex);
    m_pixels = pixels;
    m_shown = shown && !pixels.isEmpty();
    updateScaleLocked();
}

void OverlayBranch::expose()
{
    if (m_sink)
        gst_video_overlay_expose(GST_VIDEO_OVERLAY(m_sink));
}

QSize OverlayBranch::frameSize() const
{
    std::lock_guard lock(m_mutex);
    return m_frameSize;
}

GstPadProbeReturn OverlayBranch::onQueueData(GstPad*, GstPadProbeInfo* info, gpointer self)
{
    auto* branch = static_cast<OverlayBranch*>(self);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
        return branch->m_shown ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
    const QSize source = pictureSizeOf(GST_PAD_PROBE_INFO_EVENT(info));
    if (source.isEmpty())
        return GST_PAD_PROBE_OK;
    std::lock_guard lock(branch->m_mutex);
    branch->m_sourceSize = source;
    branch->updateScaleLocked();
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OverlayBranch::onSinkBuffer(GstPad*, GstPadProbeInfo*, gpointer self)
{
    ++static_cast<OverlayBranch*>(self)->m_framesShown;
    return GST_PAD_PROBE_OK;
}

bool isOverlayQueue(GstElement* element)
{
    if (!element || g_strcmp0(GST_OBJECT_NAME(element), queueName) != 0)
        return false;
    const GstRef<GstObject> parent(gst_object_get_parent(GST_OBJECT(element)));
    return parent && g_strcmp0(GST_OBJECT_NAME(parent.get()), binName) == 0;
}

void OverlayBranch::updateScaleLocked()
{
    if (!m_scaleFilter || m_sourceSize.isEmpty() || m_pixels.isEmpty())
        return;
    setScaledSize(m_scaleFilter, m_frameSize, capture::previewScaleSize(m_sourceSize, m_pixels));
}

} // namespace pixmoth::capture::gst
