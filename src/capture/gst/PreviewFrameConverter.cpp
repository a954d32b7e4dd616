#include "capture/gst/PreviewFrameConverter.h"

#include "capture/gst/CaptureLog.h"

#include <algorithm>
#include <cstring>
#include <gst/video/video.h>

namespace pixmoth::capture::gst {

namespace {

QVideoFrameFormat::PixelFormat pixelFormat(GstVideoFormat format)
{
    switch (format) {
    case GST_VIDEO_FORMAT_I420:
        return QVideoFrameFormat::Format_YUV420P;
    case GST_VIDEO_FORMAT_NV12:
        return QVideoFrameFormat::Format_NV12;
    case GST_VIDEO_FORMAT_YUY2:
        return QVideoFrameFormat::Format_YUYV;
    case GST_VIDEO_FORMAT_UYVY:
        return QVideoFrameFormat::Format_UYVY;
    case GST_VIDEO_FORMAT_BGRx:
        return QVideoFrameFormat::Format_BGRX8888;
    case GST_VIDEO_FORMAT_BGRA:
        return QVideoFrameFormat::Format_BGRA8888;
    case GST_VIDEO_FORMAT_RGBx:
        return QVideoFrameFormat::Format_RGBX8888;
    case GST_VIDEO_FORMAT_RGBA:
        return QVideoFrameFormat::Format_RGBA8888;
    default:
        return QVideoFrameFormat::Format_Invalid;
    }
}

} // namespace

PreviewFrameConverter::~PreviewFrameConverter()
{
    if (m_info)
        gst_video_info_free(m_info);
}

QVideoFrame PreviewFrameConverter::convert(GstSample* sample)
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
        m_format = QVideoFrameFormat(QSize(GST_VIDEO_INFO_WIDTH(m_info), GST_VIDEO_INFO_HEIGHT(m_info)),
            pixelFormat(GST_VIDEO_INFO_FORMAT(m_info)));
        if (GST_VIDEO_INFO_FPS_D(m_info) > 0)
            m_format.setFrameRate(double(GST_VIDEO_INFO_FPS_N(m_info)) / GST_VIDEO_INFO_FPS_D(m_info));
        if (!m_format.isValid())
            printCaptureLine(QStringLiteral("The preview cannot show video in the format %1")
                                 .arg(QString::fromUtf8(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(m_info)))));
    }
    if (!m_format.isValid())
        return {};

    GstVideoFrame source;
    if (!gst_video_frame_map(&source, m_info, buffer, GST_MAP_READ))
        return {};
    QVideoFrame frame(m_format);
    if (!frame.map(QVideoFrame::WriteOnly)) {
        gst_video_frame_unmap(&source);
        return {};
    }
    const int planes = std::min<int>(frame.planeCount(), int(GST_VIDEO_FRAME_N_PLANES(&source)));
    for (int plane = 0; plane < planes; ++plane) {
        const auto* from = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&source, plane));
        const int fromStride = GST_VIDEO_FRAME_PLANE_STRIDE(&source, plane);
        uchar* to = frame.bits(plane);
        const int toStride = frame.bytesPerLine(plane);
        const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&source, plane);
        if (fromStride == toStride) {
            std::memcpy(to, from, std::size_t(fromStride) * std::size_t(rows));
            continue;
        }
        const auto rowBytes = std::size_t(std::min(fromStride, toStride));
        for (int row = 0; row < rows; ++row)
            std::memcpy(to + std::ptrdiff_t(row) * toStride, from + std::ptrdiff_t(row) * fromStride, rowBytes);
    }
    frame.unmap();
    gst_video_frame_unmap(&source);
    frame.setStartTime(qint64(GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) / 1000 : 0));
    return frame;
}

} // namespace pixmoth::capture::gst
