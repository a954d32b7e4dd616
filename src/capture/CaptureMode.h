#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace pixmoth::capture {

enum class CaptureEncoding { raw, mjpeg };

// One way a device can deliver frames: encoding, size and a frame rate.
struct CaptureMode {
    CaptureEncoding encoding = CaptureEncoding::raw;
    // The raw pixel format as GStreamer names it ("YUY2", "NV12"); empty for MJPEG.
    QString pixelFormat;
    int width = 0;
    int height = 0;
    int rateNumerator = 0;
    int rateDenominator = 1;

    double frameRate() const { return rateDenominator > 0 ? double(rateNumerator) / rateDenominator : 0.0; }
    bool operator==(const CaptureMode&) const = default;
};

// Rates above this are not worth their cost for mirroring a screen.
inline constexpr double highestUsefulFrameRate = 60.0;

// The best mode: the largest frame, then the highest rate up to 60 fps (a faster-only mode comes
// after every slower one), then raw before MJPEG, then raw formats in the preview's order.
std::optional<CaptureMode> chooseCaptureMode(const std::vector<CaptureMode>& modes);

// "1920×1080 MJPEG @ 60 fps".
QString describeCaptureMode(const CaptureMode& mode);

// The JPEG decoder to use among the element factories present: a VA-API one when there is one.
QString chooseJpegDecoder(const QStringList& availableFactories);

} // namespace pixmoth::capture
