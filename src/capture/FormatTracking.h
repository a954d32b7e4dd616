#pragma once

#include "capture/CaptureLayer.h"

#include <QSizeF>
#include <optional>
#include <vector>

namespace pixmoth::capture {

// The size of the mirrored picture: the first video port format with a positive width and
// height, else the device's active format; nothing when neither has a positive size.
std::optional<QSizeF> mirroredFrameSize(const std::vector<std::optional<FormatDescription>>& portFormats,
    const std::optional<FormatDescription>& activeFormat);

// Frames per second: from the minimum frame duration when it is valid and positive, else the
// largest maximum of the supported ranges, else 0.
double deviceFrameRate(MediaTime minFrameDuration, const std::vector<FrameRateRange>& ranges);

// Rounded to the nearest whole number, halves away from zero; 0 when not a finite number that fits.
qint64 roundedFrameRate(double rate);

} // namespace pixmoth::capture
