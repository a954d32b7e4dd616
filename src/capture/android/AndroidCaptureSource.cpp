#include "capture/android/AndroidCaptureSource.h"

#include "capture/gst/GstDeviceFacts.h"
#include "capture/gst/GstRef.h"

namespace pixmoth::capture::android {

namespace {

class StreamEncodedVideo final : public gst::EncodedVideo {
public:
    StreamEncodedVideo(std::weak_ptr<AndroidScreenStream> stream, GstElement* tee)
        : m_stream(std::move(stream))
        , m_tee(GST_ELEMENT(gst_object_ref(tee)))
    {
    }

    GstElement* tee() const override { return m_tee.get(); }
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
        const gst::GstRef<GstPad> pad(gst_element_get_static_pad(m_tee.get(), "sink"));
        gst::NegotiatedFormat format;
        if (!gst::readNegotiatedFormat(pad.get(), format))
            return std::nullopt;
        return QSize(format.description.width, format.description.height);
    }

    std::weak_ptr<AndroidScreenStream> m_stream;
    gst::GstRef<GstElement> m_tee;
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
    if (!gst::allElementsMade({ stream->element(), parser, tee, queue, decoder, convert, filter })) {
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
    const gst::GstRef<GstCaps> caps(gst::previewFormatCaps());
    g_object_set(filter, "caps", caps.get(), nullptr);

    gst::GstRef<GstElement> bin(GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr))));
    gst_bin_add(GST_BIN(bin.get()), GST_ELEMENT(gst_object_ref(stream->element())));
    gst_bin_add_many(GST_BIN(bin.get()), parser, tee, queue, decoder, convert, filter, nullptr);
    const gst::GstRef<GstPad> target(gst_element_get_static_pad(filter, "src"));
    const bool linked = gst_element_link_many(stream->element(), parser, tee, queue, decoder, convert, filter, nullptr)
        && gst_element_add_pad(bin.get(), gst_ghost_pad_new("src", target.get()));
    if (!linked) {
        error = QStringLiteral("The phone's stream cannot be linked for display.");
        return nullptr;
    }
    return std::unique_ptr<AndroidCaptureSource>(
        new AndroidCaptureSource(bin.release(), std::move(stream), tee, phone.storeAsSent));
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
