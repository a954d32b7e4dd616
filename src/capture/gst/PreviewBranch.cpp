#include "capture/gst/PreviewBranch.h"

#include "capture/PreviewScale.h"
#include "capture/PreviewSink.h"
#include "capture/gst/GstRef.h"
#include "capture/gst/PreviewFrameConverter.h"
#include "capture/gst/ScaledSize.h"

#include <algorithm>

namespace pixmoth::capture::gst {

PreviewBranch::PreviewBranch(const std::atomic<bool>& sessionRunning)
    : m_sessionRunning(sessionRunning)
    , m_converter(std::make_unique<PreviewFrameConverter>())
{
}

PreviewBranch::~PreviewBranch() = default;

bool PreviewBranch::build(GstElement* pipeline, GstElement* tee)
{
    GstElement* queue = gst_element_factory_make("queue", "preview-queue");
    GstElement* scale = gst_element_factory_make("videoscale", "preview-scale");
    GstElement* scaleFilter = gst_element_factory_make("capsfilter", "preview-size");
    GstElement* convert = gst_element_factory_make("videoconvert", "preview-convert");
    GstElement* appsink = gst_element_factory_make("appsink", "preview-sink");
    if (!allElementsMade({ queue, scale, scaleFilter, convert, appsink }))
        return false;
    // Bounded by buffers: at phone sizes the default byte bound holds two frames. The preview
    // drops first; a recording branch has its own queue.
    g_object_set(queue, "max-size-buffers", 3u, "max-size-bytes", 0u, "max-size-time", guint64(0), "leaky",
        2 /* downstream */, nullptr);
    // The window draws the picture as an image over the buffer: scaled first, then converted at
    // the drawn size, which costs a few percent of converting the source.
    const GstRef<GstCaps> rgb(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
        gst_video_format_to_string(PreviewFrameConverter::nativeRgbFormat()), nullptr));
    // A mirror shows each frame as soon as it is scaled: waiting for its time on the clock adds
    // the pipeline's whole latency (more while a recording's encoder is linked) to the picture.
    g_object_set(appsink, "sync", FALSE, "max-buffers", 2u, "drop", TRUE, "emit-signals", FALSE, "enable-last-sample",
        FALSE, "qos", FALSE, "caps", rgb.get(), nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &PreviewBranch::onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, this, nullptr);

    gst_bin_add_many(GST_BIN(pipeline), queue, scale, scaleFilter, convert, appsink, nullptr);
    if (!gst_element_link_many(tee, queue, scale, scaleFilter, convert, appsink, nullptr))
        return false;
    // After the queue, on its own thread: frames nobody sees are dropped before they are scaled,
    // and a new source size sets the scaled size before the scaler negotiates.
    const GstRef<GstPad> queueSource(gst_element_get_static_pad(queue, "src"));
    gst_pad_add_probe(queueSource.get(),
        GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM), &PreviewBranch::onQueueData,
        this, nullptr);

    std::lock_guard lock(m_sinksMutex);
    m_queue = queue;
    m_scaleFilter = scaleFilter;
    updateScaleLocked();
    return true;
}

GstFlowReturn PreviewBranch::onNewSample(GstAppSink* appsink, gpointer self)
{
    const GstRef<GstSample> sample(gst_app_sink_pull_sample(appsink));
    if (!sample)
        return GST_FLOW_EOS;
    static_cast<PreviewBranch*>(self)->deliver(sample.get());
    return GST_FLOW_OK;
}

void PreviewBranch::deliver(GstSample* sample)
{
    {
        std::lock_guard lock(m_sinksMutex);
        if (!m_wanted)
            return;
    }
    const PreviewFrame frame = m_converter->convert(sample);
    if (frame.isNull())
        return;
    std::lock_guard lock(m_sinksMutex);
    bool delivered = false;
    for (const Target& target : m_sinks) {
        if (!target.shown)
            continue;
        target.sink->present(frame);
        delivered = true;
    }
    if (delivered)
        ++m_framesDelivered;
}

GstPadProbeReturn PreviewBranch::onQueueData(GstPad*, GstPadProbeInfo* info, gpointer self)
{
    auto* branch = static_cast<PreviewBranch*>(self);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
        return !branch->m_wanted && branch->m_sessionRunning ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
    const QSize source = pictureSizeOf(GST_PAD_PROBE_INFO_EVENT(info));
    if (source.isEmpty())
        return GST_PAD_PROBE_OK;
    std::lock_guard lock(branch->m_sinksMutex);
    branch->m_sourceSize = source;
    branch->updateScaleLocked();
    return GST_PAD_PROBE_OK;
}

void PreviewBranch::updateScaleLocked()
{
    bool wanted = false;
    QSize drawn(0, 0);
    bool fullSize = false;
    for (const Target& target : m_sinks) {
        if (!target.shown)
            continue;
        wanted = true;
        if (target.pixels.isEmpty())
            fullSize = true;
        drawn = drawn.expandedTo(target.pixels);
    }
    m_wanted = wanted;
    if (!wanted || !m_scaleFilter || m_sourceSize.isEmpty())
        return;
    setScaledSize(m_scaleFilter, m_frameSize, capture::previewScaleSize(m_sourceSize, fullSize ? QSize() : drawn));
}

QSize PreviewBranch::frameSize() const
{
    std::lock_guard lock(m_sinksMutex);
    return m_frameSize;
}

void PreviewBranch::attach(PreviewSink* sink)
{
    if (!sink)
        return;
    std::lock_guard lock(m_sinksMutex);
    if (std::none_of(m_sinks.begin(), m_sinks.end(), [&](const Target& target) { return target.sink == sink; }))
        m_sinks.push_back({ sink, {}, true });
    updateScaleLocked();
}

void PreviewBranch::detach(PreviewSink* sink)
{
    std::lock_guard lock(m_sinksMutex);
    std::erase_if(m_sinks, [&](const Target& target) { return target.sink == sink; });
    updateScaleLocked();
}

void PreviewBranch::setTarget(PreviewSink* sink, QSize pixels, bool shown)
{
    std::lock_guard lock(m_sinksMutex);
    for (Target& target : m_sinks) {
        if (target.sink != sink)
            continue;
        target.pixels = pixels;
        target.shown = shown;
    }
    updateScaleLocked();
}

} // namespace pixmoth::capture::gst
