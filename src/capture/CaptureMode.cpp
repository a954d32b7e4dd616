#include "capture/CaptureMode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace pixmoth::capture {

namespace {

// The raw formats the preview takes without conversion, best first; others sort after them.
constexpr std::array<const char*, 8> rawPreference{ "I420", "NV12", "YUY2", "UYVY", "BGRx", "BGRA", "RGBx", "RGBA" };

int rawRank(const QString& format)
{
    for (std::size_t i = 0; i < rawPreference.size(); ++i)
        if (format == QLatin1String(rawPreference[i]))
            return int(i);
    return int(rawPreference.size());
}

// Higher is better: any rate up to 60 beats every faster one, and among faster ones the
// slower wins (it is closer to what is useful).
double rateScore(double rate)
{
    // 59.94 and 60 both count as 60-or-less; a little slack absorbs rounded intervals.
    constexpr double slack = 0.01;
    return rate <= highestUsefulFrameRate + slack ? rate : -rate;
}

auto sortKey(const CaptureMode& mode)
{
    return std::make_tuple(std::int64_t(mode.width) * mode.height, rateScore(mode.frameRate()),
        mode.encoding == CaptureEncoding::raw ? 1 : 0, -rawRank(mode.pixelFormat));
}

} // namespace

std::optional<CaptureMode> chooseCaptureMode(const std::vector<CaptureMode>& modes)
{
    std::optional<CaptureMode> best;
    for (const CaptureMode& mode : modes) {
        if (mode.width <= 0 || mode.height <= 0 || mode.frameRate() <= 0)
            continue;
        // Strictly better only: on a tie the device's own order decides.
        if (!best || sortKey(mode) > sortKey(*best))
            best = mode;
    }
    return best;
}

QString describeCaptureMode(const CaptureMode& mode)
{
    const QString encoding = mode.encoding == CaptureEncoding::mjpeg ? QStringLiteral("MJPEG") : mode.pixelFormat;
    const double rate = std::round(mode.frameRate() * 100.0) / 100.0;
    return QStringLiteral("%1×%2 %3 @ %4 fps").arg(mode.width).arg(mode.height).arg(encoding).arg(rate);
}

QString chooseJpegDecoder(const QStringList& availableFactories)
{
    for (const char* candidate : { "vajpegdec", "vaapijpegdec" })
        if (availableFactories.contains(QLatin1String(candidate)))
            return QLatin1String(candidate);
    return QStringLiteral("jpegdec");
}

} // namespace pixmoth::capture
