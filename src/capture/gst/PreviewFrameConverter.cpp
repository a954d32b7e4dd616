#include "capture/gst/PreviewFrameConverter.h"

#include "capture/gst/CaptureLog.h"

#include <QtGlobal>
#include <memory>

namespace pixmoth::capture::gst {

namespace {

constexpr bool littleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;

// QImage's 32-bit formats by their bytes in memory: RGB32/ARGB32 are words, so their byte order
// follows the machine's; the 8888 ones are bytes.
QImage::Format imageFormat(GstVideoFormat format)
{
    switch (format) {
    case GST_VIDEO_FORMAT_BGRx:
        return littleEndian ? QImage::Format_RGB32 : QImage::Format_Invalid;
    case GST_VIDEO_FORMAT_xRGB:
        return littleEndian ? QImage::Format_Invalid : QImage::Format_RGB32;
    case GST_VIDEO_FORMAT_BGRA:
        return littleEndian ? QImage::Format_ARGB32 : QImage::Format_Invalid;
    case GST_VIDEO_FORMAT_ARGB:
        return littleEndian ? QImage::Format_Invalid : QImage::Format_ARGB32;
    case GST_VIDEO_FORMAT_RGBx:
        return QImage::Format_RGBX8888;
    case GST_VIDEO_FORMAT_RGBA:
        return QImage::Format_RGBA8888;
    default:
        return QImage::Format_Invalid;
    }
}

// The image's cleanup: the last copy of it gives the buffer back.
void unmapFrame(void* frame)
{
    auto* mapped = static_cast<GstVideoFrame*>(frame);
    gst_video_frame_unmap(mapped);
    delete mapped;
}

} // namespace

GstVideoFormat PreviewFrameConverter::nativeRgbFormat()
{
    return littleEndian ? GST_VIDEO_FORMAT_BGRx : GST_VIDEO_FORMAT_xRGB;
}

PreviewFrameConverter::~PreviewFrameConverter()
{
    if (m_info)
        gst_video_info_free(m_info);
}

PreviewFrame PreviewFrameConverter::convert(GstSample* sample)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer)
        return {};
    if (!m_caps || !gst_caps_is_equal(caps, m_caps.get())) {
        if (!m_info)
            m_info = gst_video_info_new();
        if (!gst_video_info_from_caps(m_info, caps))
            return {};
        m_caps.reset(gst_caps_ref(caps));
        m_format = imageFormat(GST_VIDEO_INFO_FORMAT(m_info));
        if (m_format == QImage::Format_Invalid)
            printCaptureLine(QStringLiteral("The preview cannot show video in the format %1")
                                 .arg(QString::fromUtf8(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(m_info)))));
    }
    if (m_format == QImage::Format_Invalid)
        return {};

    // The mapping holds a reference to the buffer until it is undone.
    auto mapped = std::make_unique<GstVideoFrame>();
    if (!gst_video_frame_map(mapped.get(), m_info, buffer, GST_MAP_READ))
        return {};
    GstVideoFrame* frame = mapped.release();
    QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0)), GST_VIDEO_FRAME_WIDTH(frame),
        GST_VIDEO_FRAME_HEIGHT(frame), GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0), m_format, &unmapFrame, frame);
    // An image that could not be made never calls its cleanup.
    if (image.isNull()) {
        unmapFrame(frame);
        return {};
    }
    return PreviewFrame(std::move(image));
}

} // namespace pixmoth::capture::gst
