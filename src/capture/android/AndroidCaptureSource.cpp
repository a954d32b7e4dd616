#include "capture/android/AndroidCaptureSource.h"

#include <algorithm>
#include <iterator>

namespace pixmoth::capture::android {

namespace {

class StreamEncodedVideo final : public gst::EncodedVideo {
public:
    StreamEncodedVideo(std::weak_ptr<AndroidScreenStream> stream, GstElement* tee)
        : m_stream(std::move(stream))
        , m_tee(GST_ELEMENT(gst_object_ref(tee)))
    {
    }
    ~StreamEncodedVideo() override { gst_object_unref(m_tee); }

    GstElement* tee() const override { return m_tee; }
    // A new screenrecord run starts with a keyframe; the phone makes one only every few seconds
    // otherwise. It keeps the frame size of the run now under way, so a file keeps one size.
    void requestKeyframe() override
    {
        if (auto stream = m_stream.lock())
            stream->restart(currentSize());
    }
    // A screen turned while recording now gets its own size.
    void recordingDidEnd() override
    {
        if (auto stream = m_stream.lock())
            stream->followScreen();
    }

private:
    std::optional<QSize> currentSize() const
    {
        std::optional<QSize> size;
        GstPad* pad = gst_element_get_static_pad(m_tee, "sink");
        if (GstCaps* caps = pad ? gst_pad_get_current_caps(pad) : nullptr) {
            int width = 0;
            int height = 0;
            const GstStructure* structure = gst_caps_get_structure(caps, 0);
            if (gst_structure_get_int(structure, "width", &width)
                && gst_structure_get_int(structure, "height", &height))
                size = QSize(width, height);
            gst_caps_unref(caps);
        }
        if (pad)
            gst_object_unref(pad);
        return size;
    }

    std::weak_ptr<AndroidScreenStream> m_stream;
    GstElement* m_tee;
};

} // namespace

std::unique_ptr<AndroidCaptureSource> AndroidCaptureSource::make(const AndroidPhone& phone, QString& error)
{
    auto stream = std::make_shared<AndroidScreenStream>(phone);
    GstElement* parser = gst_element_factory_make("h264parse", nullptr);
    GstElement* tee = gst_element_factory_make("tee", "phone-h264");
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    GstElement* decoder = gst_element_factory_make("avdec_h264", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* made[] = { parser, tee, queue, decoder, convert, filter };
    if (!stream->element() || std::find(std::begin(made), std::end(made), nullptr) != std::end(made)) {
        for (GstElement* element : made)
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        error = QStringLiteral("GStreamer's H.264 elements are missing (appsrc, h264parse, tee, avdec_h264).");
        return nullptr;
    }
    // Every keyframe carries the stream's parameters, so a recording can begin at any of them.
    g_object_set(parser, "config-interval", -1, nullptr);
    g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    // Decoding on its own thread, so that a recording gets the stream whatever the decoder's pace.
    g_object_set(queue, "max-size-buffers", 30u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    // Slices only: frame threads hold pictures back, and a still screen would show an old one.
    gst_util_set_object_arg(G_OBJECT(decoder), "thread-type", "slice");
    GstCaps* caps = gst::previewFormatCaps();
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);

    GstElement* bin = gst_bin_new(nullptr);
    gst_object_ref_sink(bin);
    gst_bin_add(GST_BIN(bin), GST_ELEMENT(gst_object_ref(stream->element())));
    gst_bin_add_many(GST_BIN(bin), parser, tee, queue, decoder, convert, filter, nullptr);
    GstPad* target = gst_element_get_static_pad(filter, "src");
    const bool linked = gst_element_link_many(stream->element(), parser, tee, queue, decoder, convert, filter, nullptr)
        && gst_element_add_pad(bin, gst_ghost_pad_new("src", target));
    gst_object_unref(target);
    if (!linked) {
        gst_object_unref(bin);
        error = QStringLiteral("The phone's stream cannot be linked for display.");
        return nullptr;
    }
    return std::unique_ptr<AndroidCaptureSource>(
        new AndroidCaptureSource(bin, std::move(stream), tee, phone.storeAsSent));
}

AndroidCaptureSource::AndroidCaptureSource(
    GstElement* bin, std::shared_ptr<AndroidScreenStream> stream, GstElement* tee, bool storeAsSent)
    : GstCaptureSource(bin)
    , m_stream(std::move(stream))
    , m_encoded(std::make_shared<StreamEncodedVideo>(m_stream, tee))
    , m_storeAsSent(storeAsSent)
{
}

std::shared_ptr<gst::EncodedVideo> AndroidCaptureSource::encodedVideo() const
{
    return m_storeAsSent ? m_encoded : nullptr;
}

void AndroidCaptureSource::didStartRunning()
{
    m_stream->start();
}

void AndroidCaptureSource::willStopRunning()
{
    m_stream->stop();
}

} // namespace pixmoth::capture::android
