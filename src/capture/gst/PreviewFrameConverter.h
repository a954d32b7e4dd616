#pragma once

#include "capture/PreviewFrame.h"
#include "capture/gst/GstRef.h"

#include <QImage>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace pixmoth::capture::gst {

// Wraps a raw RGB video sample as a preview frame without copying it: the frame's image lies over
// the buffer, mapped until the last copy of the image is gone. Runs on a streaming thread; any
// other format gives a null frame (and one line saying so).
class PreviewFrameConverter {
public:
    PreviewFrameConverter() = default;
    ~PreviewFrameConverter();
    PreviewFrameConverter(const PreviewFrameConverter&) = delete;
    PreviewFrameConverter& operator=(const PreviewFrameConverter&) = delete;

    PreviewFrame convert(GstSample* sample);

    // The raw format whose bytes are a QImage::Format_RGB32 pixel on this machine: what the
    // preview asks its converter for.
    static GstVideoFormat nativeRgbFormat();

private:
    GstRef<GstCaps> m_caps;
    GstVideoInfo* m_info = nullptr;
    QImage::Format m_format = QImage::Format_Invalid;
};

} // namespace pixmoth::capture::gst
