#pragma once

#include "capture/gst/GstDeviceFacts.h"
#include "capture/gst/GstRef.h"

#include <QSize>
#include <gst/gst.h>

namespace pixmoth::capture::gst {

// The picture size a caps event carries, for a preview branch that scales what follows it; empty
// for any other event.
inline QSize pictureSizeOf(GstEvent* event)
{
    NegotiatedFormat format;
    return readNegotiatedFormat(event, format) ? QSize(format.description.width, format.description.height) : QSize();
}

// Makes the scaler in front of `capsFilter` put out `size`, unless `current` (the size set last,
// updated here) says it does already.
inline void setScaledSize(GstElement* capsFilter, QSize& current, QSize size)
{
    if (size == current)
        return;
    current = size;
    const GstRef<GstCaps> caps(gst_caps_new_simple(
        "video/x-raw", "width", G_TYPE_INT, size.width(), "height", G_TYPE_INT, size.height(), nullptr));
    g_object_set(capsFilter, "caps", caps.get(), nullptr);
}

} // namespace pixmoth::capture::gst
