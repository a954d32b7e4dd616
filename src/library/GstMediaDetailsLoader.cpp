#include "library/GstMediaDetailsLoader.h"

#include <QPointer>
#include <algorithm>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>

namespace pixmoth {

namespace {

constexpr GstClockTime discoverTimeout = 5 * GST_SECOND;
constexpr GstClockTime prerollTimeout = 5 * GST_SECOND;

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GstObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct SampleUnref {
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct MessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct CapsUnref {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};

using Sample = std::unique_ptr<GstSample, SampleUnref>;

// Stops and releases the pipeline whatever way the grab ends.
struct PipelineGuard {
    GstElement* pipeline;
    ~PipelineGuard()
    {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};

// Links the first decoded video stream of uridecodebin into the converter chain.
void linkVideoPad(GstElement*, GstPad* pad, gpointer userData)
{
    auto* flip = static_cast<GstElement*>(userData);
    const std::unique_ptr<GstPad, GstObjectUnref> sink(gst_element_get_static_pad(flip, "sink"));
    if (!sink || gst_pad_is_linked(sink.get()))
        return;
    std::unique_ptr<GstCaps, CapsUnref> caps(gst_pad_get_current_caps(pad));
    if (!caps)
        caps.reset(gst_pad_query_caps(pad, nullptr));
    if (!caps || gst_caps_is_empty(caps.get()))
        return;
    const gchar* media = gst_structure_get_name(gst_caps_get_structure(caps.get(), 0));
    if (g_str_has_prefix(media, "video/"))
        gst_pad_link(pad, sink.get());
}

// True once the pipeline has prerolled; false on an error, the end of the stream or a timeout.
bool waitForPreroll(GstElement* pipeline)
{
    const std::unique_ptr<GstBus, GstObjectUnref> bus(gst_element_get_bus(pipeline));
    const auto types = GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS);
    const std::unique_ptr<GstMessage, MessageUnref> message(
        gst_bus_timed_pop_filtered(bus.get(), prerollTimeout, types));
    return message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ASYNC_DONE;
}

QImage imageFromSample(GstSample* sample)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return {};
    const QImage view(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
        GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGBX8888);
    const int side = MediaDetailsLoader::thumbnailMaximumSide;
    // Fit within the square, never enlarging; both paths copy out of the mapped frame.
    QImage image = view.width() > side || view.height() > side
        ? view.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : view.copy();
    gst_video_frame_unmap(&frame);
    return image;
}

} // namespace

GstMediaDetailsLoader::GstMediaDetailsLoader(int maximumConcurrentLoads)
    : m_relay(std::make_unique<QObject>())
{
    m_pool.setMaxThreadCount(std::clamp(maximumConcurrentLoads, 1, std::max(1, QThread::idealThreadCount())));
}

GstMediaDetailsLoader::~GstMediaDetailsLoader()
{
    m_pool.clear();
    m_pool.waitForDone();
}

void GstMediaDetailsLoader::load(
    const QUrl& url, QObject* context, DurationHandler onDuration, ThumbnailHandler onThumbnail)
{
    // The guard is made and read on the context's thread only; the worker just carries it.
    auto target = std::make_shared<const QPointer<QObject>>(context);
    QObject* relay = m_relay.get();
    m_pool.start([url, relay, target, onDuration = std::move(onDuration), onThumbnail = std::move(onThumbnail)] {
        const std::optional<double> duration = readDuration(url);
        QMetaObject::invokeMethod(
            relay,
            [target, onDuration, duration] {
                if (*target)
                    onDuration(duration);
            },
            Qt::QueuedConnection);
        const QImage thumbnail = grabThumbnail(url);
        QMetaObject::invokeMethod(
            relay,
            [target, onThumbnail, thumbnail] {
                if (*target)
                    onThumbnail(thumbnail);
            },
            Qt::QueuedConnection);
    });
}

std::optional<double> GstMediaDetailsLoader::readDuration(const QUrl& url)
{
    GError* rawError = nullptr;
    const std::unique_ptr<GstDiscoverer, GObjectUnref> discoverer(gst_discoverer_new(discoverTimeout, &rawError));
    const std::unique_ptr<GError, ErrorFree> createError(rawError);
    if (!discoverer)
        return std::nullopt;
    rawError = nullptr;
    const QByteArray uri = url.toEncoded();
    const std::unique_ptr<GstDiscovererInfo, GObjectUnref> info(
        gst_discoverer_discover_uri(discoverer.get(), uri.constData(), &rawError));
    const std::unique_ptr<GError, ErrorFree> discoverError(rawError);
    if (!info || gst_discoverer_info_get_result(info.get()) != GST_DISCOVERER_OK)
        return std::nullopt;
    const GstClockTime duration = gst_discoverer_info_get_duration(info.get());
    if (!GST_CLOCK_TIME_IS_VALID(duration))
        return std::nullopt;
    return double(duration) / double(GST_SECOND);
}

QImage GstMediaDetailsLoader::grabThumbnail(const QUrl& url)
{
    GstElement* created = gst_pipeline_new(nullptr);
    if (!created)
        return {};
    GstElement* pipeline = GST_ELEMENT(gst_object_ref_sink(created));
    const PipelineGuard guard{ pipeline };

    GstElement* decode = gst_element_factory_make("uridecodebin", nullptr);
    GstElement* flip = gst_element_factory_make("videoflip", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!decode || !flip || !convert || !scale || !sink) {
        for (GstElement* element : { decode, flip, convert, scale, sink })
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        return {};
    }
    gst_bin_add_many(GST_BIN(pipeline), decode, flip, convert, scale, sink, nullptr);

    const QByteArray uri = url.toEncoded();
    g_object_set(decode, "uri", uri.constData(), nullptr);
    // Without this the rotation tag of a portrait movie is ignored.
    gst_util_set_object_arg(G_OBJECT(flip), "video-direction", "auto");
    const std::unique_ptr<GstCaps, CapsUnref> caps(
        gst_caps_from_string("video/x-raw,format=RGBx,pixel-aspect-ratio=1/1"));
    g_object_set(sink, "caps", caps.get(), "sync", FALSE, "max-buffers", 1u, nullptr);
    if (!gst_element_link_many(flip, convert, scale, sink, nullptr))
        return {};
    g_signal_connect(decode, "pad-added", G_CALLBACK(linkVideoPad), flip);

    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE || !waitForPreroll(pipeline))
        return {};
    // The first frame stands in when the movie is shorter than the seek target.
    Sample sample(gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 0));

    const auto target = GstClockTime(thumbnailTimeSeconds * double(GST_SECOND));
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (gst_element_seek_simple(pipeline, GST_FORMAT_TIME, flags, gint64(target)) && waitForPreroll(pipeline)) {
        if (Sample seeked{ gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 0) })
            sample = std::move(seeked);
    }
    return sample ? imageFromSample(sample.get()) : QImage();
}

} // namespace pixmoth
