#pragma once

#include <QColor>
#include <QImage>

namespace pixmoth::ui {

// A soft shadow of a rounded rectangle as a nine-patch: `border` pixels on each side hold the
// corners and edges, the one row and column between them stretch. The shape sits `blur` pixels
// inside the image, so the item drawing it extends `blur` beyond the shape on each side.
struct ShadowNinePatch {
    QImage image;
    int border = 0;
};

// A Gaussian blur reaching about `blur` pixels (its deviation a third of that) of a rounded
// rectangle filled with `color`.
ShadowNinePatch shadowNinePatch(int cornerRadius, int blur, QColor color);

} // namespace pixmoth::ui
