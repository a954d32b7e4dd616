#pragma once

#include <QSize>

namespace pixmoth::capture {

// The size a preview frame is scaled to so that it fills `drawn` (device pixels) aspect-fit:
// never larger than the source, even in both dimensions, at least 2×2. An empty `drawn` (not
// known yet) keeps the source size.
QSize previewScaleSize(QSize source, QSize drawn);

} // namespace pixmoth::capture
