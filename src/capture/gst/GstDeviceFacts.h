#pragma once

#include "capture/CaptureFailure.h"
#include "capture/CaptureLayer.h"
#include "capture/CaptureMode.h"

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
    // The V4L2 node behind it, when the provider says.
    QString node;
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

// The raw and MJPEG modes the caps offer; a range of sizes counts at its largest, a range of
// rates at its fastest and at 60 fps when it holds that.
std::vector<CaptureMode> captureModesFromCaps(const GstCaps* caps);
// Fixed caps for a mode.
GstCaps* capsForCaptureMode(const CaptureMode& mode);

// What an error a capture source posted means for the user.
CaptureFailure classifySourceError(const GError* error, const QString& node);

// Width, height, frame rate and pixel aspect of negotiated (fixed) caps; rate 0 when absent.
struct NegotiatedFormat {
    FormatDescription description;
    int rateNumerator = 0;
    int rateDenominator = 1;
    // 1/1 when absent.
    int pixelAspectNumerator = 1;
    int pixelAspectDenominator = 1;
};
bool readNegotiatedFormat(const GstCaps* caps, NegotiatedFormat& format);
// The same from a caps event; false for any other event.
bool readNegotiatedFormat(GstEvent* event, NegotiatedFormat& format);
// The same from the caps a pad has now; false before it has any.
bool readNegotiatedFormat(GstPad* pad, NegotiatedFormat& format);

} // namespace pixmoth::capture::gst
