#pragma once

#include "capture/CaptureMode.h"
#include "capture/DeviceKeys.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace pixmoth::capture::v4l2 {

// What VIDIOC_QUERYCAP and the format, size and interval enumerations report for one node.
struct V4l2Capabilities {
    QString driver;
    QString card;
    QString busInfo;
    std::uint32_t capabilities = 0;
    std::uint32_t deviceCaps = 0;
    // Why the node could not be opened (an errno value); 0 when it answered.
    int openError = 0;
    // The capture side's modes; empty when it offers none right now.
    std::vector<CaptureMode> captureModes;
};

// One /dev/video* node as udev reports it, with what the node itself answered.
struct V4l2Node {
    DeviceKeys keys;
    V4l2Capabilities capabilities;
};

// A device our own discovery lists. `accessDenied` ones are listed so that choosing them says why
// they cannot be used.
struct V4l2Entry {
    // Listed although it cannot be opened: the user lacks permission (udev says it captures).
    bool accessDenied = false;
    QString uniqueID;
    QString localizedName;
    QString modelID;
    QString node;
    bool loopback = false;
    std::vector<CaptureMode> modes;
    bool operator==(const V4l2Entry&) const = default;
};

// The encoding and GStreamer raw format name for a V4L2 four-character code ("YUYV" → YUY2);
// nothing for formats we do not capture (H.264, Bayer, ...).
struct ModeFormat {
    CaptureEncoding encoding = CaptureEncoding::raw;
    QString pixelFormat;
};
std::optional<ModeFormat> modeFormatForFourcc(const QString& fourcc);

bool isLoopback(const V4l2Capabilities& capabilities);
// Whether the node has a video capture side (the device's own caps when it reports them).
bool hasCaptureSide(const V4l2Capabilities& capabilities);
// Whether a picture can be taken from the node now: a capture side offering a raw or MJPEG mode.
// A loopback device's capture side offers a format only while a program feeds it.
bool deliversFrames(const V4l2Capabilities& capabilities);

// The entries for the nodes present, one per physical device (its first node that delivers
// frames), in node order.
std::vector<V4l2Entry> v4l2Entries(const std::vector<V4l2Node>& nodes);

} // namespace pixmoth::capture::v4l2
