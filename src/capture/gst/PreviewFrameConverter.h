#pragma once

#include "capture/gst/GstRef.h"

#include <QVideoFrame>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace pixmoth::capture::gst {

// Copies a raw video sample into a QVideoFrame (one copy; Qt keeps its video buffers private).
// Runs on a streaming thread; an unknown or odd format gives an invalid frame.
class PreviewFrameConverter {
public:
    PreviewFrameConverter() = default;
    ~PreviewFrameConverter();
    PreviewFrameConverter(const PreviewFrameConverter&) = delete;
    PreviewFrameConverter& operator=(const PreviewFrameConverter&) = delete;

    QVideoFrame convert(GstSample* sample);

private:
    GstRef<GstCaps> m_caps;
    GstVideoInfo* m_info = nullptr;
    QVideoFrameFormat m_format;
};

} // namespace pixmoth::capture::gst
