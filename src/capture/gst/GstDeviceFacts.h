#pragma once

#include "capture/CaptureLayer.h"

#include <QString>
#include <gst/gst.h>

namespace pixmoth::capture::gst {

// Who a device is, read from the properties its provider attached.
struct DeviceIdentity {
    // Stable across replugs and reboots: the USB serial, else the port it hangs on, else its node.
    QString uniqueID;
    QString modelID;
    // "v4l2", "pipewire", ... as the provider says.
    QString api;
};

DeviceIdentity identifyDevice(const GstStructure* properties, const QString& displayName);

// A device whose caps carry a muxed system stream (MPEG transport or program stream) counts as
// muxed; one offering plain video caps counts as video. A device may count as both.
bool capsCarryMuxedStream(const GstCaps* caps);
bool capsCarryVideo(const GstCaps* caps);
// Whether the stream needs decoding before it can be shown (not raw video).
bool capsNeedDecoding(const GstCaps* caps);

// The format the device offers first (its preferred one), and the frame rates it offers at that
// size.
ActiveFormat activeFormatFromCaps(const GstCaps* caps);

// Width, height and frame rate of negotiated (fixed) caps; rate 0 when absent.
struct NegotiatedFormat {
    FormatDescription description;
    int rateNumerator = 0;
    int rateDenominator = 1;
};
bool readNegotiatedFormat(const GstCaps* caps, NegotiatedFormat& format);

} // namespace pixmoth::capture::gst
