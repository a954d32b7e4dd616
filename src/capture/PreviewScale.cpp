#include "capture/PreviewScale.h"

#include <algorithm>
#include <cmath>

namespace pixmoth::capture {

namespace {

int evenAtLeastTwo(double value)
{
    return std::max(2, int(std::lround(value / 2.0)) * 2);
}

} // namespace

QSize previewScaleSize(QSize source, QSize drawn)
{
    if (source.width() <= 0 || source.height() <= 0)
        return {};
    if (drawn.width() <= 0 || drawn.height() <= 0)
        return source;
    const double scale
        = std::min({ 1.0, double(drawn.width()) / source.width(), double(drawn.height()) / source.height() });
    if (scale >= 1.0)
        return source;
    // Odd sizes stay with the source's own parity when not scaled; scaled ones are even for 4:2:0.
    return { std::min(source.width(), evenAtLeastTwo(source.width() * scale)),
        std::min(source.height(), evenAtLeastTwo(source.height() * scale)) };
}

} // namespace pixmoth::capture
