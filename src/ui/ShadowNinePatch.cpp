/*
 * Draws a rounded rectangle, blurs its coverage and colours the result. Qt's painter makes the
 * antialiased shape, whose alpha becomes an array of floats; two blur passes, rows then columns,
 * spread it, and the last loop turns it into premultiplied pixels. The colour enters only there,
 * so the blur handles one value per pixel.
 */
#include "ui/ShadowNinePatch.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace pixmoth::ui {

namespace {

// Limits that keep a malformed source from asking for a huge image.
constexpr int largestCornerRadius = 512;
constexpr int largestBlur = 256;

// The weights sum to 1, so coverage deep inside the shape keeps its full value. The deviation must
// not be 0, which would make the middle weight 0 / 0; the caller blurs only when blur is above 0.
std::vector<float> gaussianKernel(int reach, double deviation)
{
    std::vector<float> kernel(std::size_t(2 * reach + 1));
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) {
        const double weight = std::exp(-(i * i) / (2 * deviation * deviation));
        kernel[std::size_t(i + reach)] = float(weight);
        sum += weight;
    }
    for (float& weight : kernel)
        weight = float(weight / sum);
    return kernel;
}

// One pass of a separable blur over a square of coverage values, along rows or columns.
std::vector<float> blurPass(const std::vector<float>& from, int side, const std::vector<float>& kernel, bool rows)
{
    const int reach = int(kernel.size() / 2);
    std::vector<float> to(from.size(), 0.0F);
    for (int line = 0; line < side; ++line) {
        for (int at = 0; at < side; ++at) {
            float sum = 0;
            for (int k = -reach; k <= reach; ++k) {
                const int along = at + k;
                if (along < 0 || along >= side)
                    continue;
                const int index = rows ? line * side + along : along * side + line;
                sum += from[std::size_t(index)] * kernel[std::size_t(k + reach)];
            }
            to[std::size_t(rows ? line * side + at : at * side + line)] = sum;
        }
    }
    return to;
}

} // namespace

ShadowNinePatch shadowNinePatch(int cornerRadius, int blur, QColor color)
{
    cornerRadius = std::clamp(cornerRadius, 0, largestCornerRadius);
    blur = std::clamp(blur, 0, largestBlur);
    // The stretched middle lies a blur's reach beyond the corner's curve and its antialiased
    // pixel, where the blur no longer sees the curve.
    const int border = 2 * blur + cornerRadius + 1;
    // With a radius of 10 and a blur of 6, border is 23 and side 47. The shape starts at 6, its
    // curve ends at 16, and the kernel at the middle pixel 23 reaches back to 17, short of the
    // curve.
    const int side = 2 * border + 1;

    QImage shape(side, side, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(blur, blur, side - 2 * blur, side - 2 * blur), cornerRadius, cornerRadius);
    }
    std::vector<float> coverage(std::size_t(side) * std::size_t(side));
    for (int y = 0; y < side; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < side; ++x)
            coverage[std::size_t(y * side + x)] = float(qAlpha(line[x])) / 255.0F;
    }
    if (blur > 0) {
        const std::vector<float> kernel = gaussianKernel(blur, blur / 3.0);
        // Two passes need far fewer samples than a square kernel: with a blur of 40, 2 × 81 = 162
        // per pixel instead of 81 × 81 = 6561.
        coverage = blurPass(blurPass(coverage, side, kernel, true), side, kernel, false);
    }

    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const double alpha = std::clamp(double(coverage[std::size_t(y * side + x)]), 0.0, 1.0) * color.alphaF();
            // Premultiplied pixels store the colour times alpha: an opaque colour with red 200 at
            // half coverage gives 100, with an alpha of 128.
            line[x] = qRgba(int(std::lround(color.red() * alpha)), int(std::lround(color.green() * alpha)),
                int(std::lround(color.blue() * alpha)), int(std::lround(255 * alpha)));
        }
    }
    return { std::move(image), border };
}

} // namespace pixmoth::ui
