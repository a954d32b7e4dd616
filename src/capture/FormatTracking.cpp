/*
 * Works out a picture's size and rate from what a device reports, trying the preferred source
 * first and falling back to the next, without keeping state.
 */
#include "capture/FormatTracking.h"

#include <cmath>
#include <limits>

namespace pixmoth::capture {

std::optional<QSizeF> mirroredFrameSize(const std::vector<std::optional<FormatDescription>>& portFormats,
    const std::optional<FormatDescription>& activeFormat)
{
    for (const auto& format : portFormats) {
        if (format && format->mediaType == MediaType::video && format->width > 0 && format->height > 0)
            return QSizeF(format->width, format->height);
    }
    if (activeFormat && activeFormat->width > 0 && activeFormat->height > 0)
        return QSizeF(activeFormat->width, activeFormat->height);
    return std::nullopt;
}

double deviceFrameRate(MediaTime minFrameDuration, const std::vector<FrameRateRange>& ranges)
{
    // The test also guards the division: 1/50 s gives 50, while a zero or invalid duration falls
    // through to the ranges.
    if (minFrameDuration.valid && minFrameDuration.seconds() > 0)
        return 1.0 / minFrameDuration.seconds();
    double rate = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i)
        rate = i == 0 ? ranges[i].maxFrameRate : std::max(rate, ranges[i].maxFrameRate);
    return rate;
}

qint64 roundedFrameRate(double rate)
{
    const double rounded = std::round(rate);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // Checked before the cast, since converting a double outside the range of qint64 is undefined.
    // The lower bound is allowed because -2^63 itself fits.
    if (!std::isfinite(rounded) || rounded >= limit || rounded < -limit)
        return 0;
    return static_cast<qint64>(rounded);
}

} // namespace pixmoth::capture
