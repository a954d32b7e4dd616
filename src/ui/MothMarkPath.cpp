/*
 * Builds the logo as a vector path and writes such paths out as SVG text. The constants hold the
 * mark in design units; mothMarkPath scales and centres them into the caller's rectangle, spots
 * first, then the outline, and svgPathData walks the finished path element by element.
 * MothMarkPath::svgPath chains the two for a rectangle at the origin. No state is kept between
 * calls.
 */
#include "ui/MothMarkPath.h"

#include <QPointF>
#include <QStringList>
#include <algorithm>
#include <array>

namespace pixmoth::ui {

namespace {

// Control points of a quarter ellipse drawn with one cubic.
constexpr double kappa = 0.5522847498307936;

// Holds no start point: a segment begins where the one before it ended, so the order of the
// outline's entries matters, and the last one ends at outlineStart to close the shape.
struct Cubic {
    QPointF c1, c2, end;
};

// The spots: two equal ellipses side by side, inside the notch between the hind wings.
constexpr std::array<QPointF, 2> spotCentres{ { { 16.6, 27.5 }, { 19.4, 27.5 } } };
constexpr double spotRadiusX = 1.1;
constexpr double spotRadiusY = 2.0;

// The outline, clockwise from the top of the head: the right forewing (its tip on the top
// edge, its outer edge at x 36), the right hind wing, the notch between the hind wings, then
// the left side mirrored.
constexpr QPointF outlineStart{ 18, 5.5 };
constexpr std::array<Cubic, 18> outline{ {
    { { 19.2, 5.5 }, { 19.9, 6.6 }, { 19.9, 8.2 } },
    { { 23, 4.5 }, { 28.5, 0 }, { 33, 0 } },
    { { 35, 0 }, { 36, 1.5 }, { 36, 3.5 } },
    { { 36, 9 }, { 31.5, 14.5 }, { 25.5, 16.5 } },
    { { 24, 17 }, { 22.5, 17 }, { 21.5, 17.2 } },
    { { 26, 18.5 }, { 30, 22 }, { 29.5, 27 } },
    { { 29.2, 30.5 }, { 27.5, 33 }, { 25.5, 33 } },
    { { 24, 33 }, { 23, 31.5 }, { 22.2, 29.5 } },
    { { 21, 26 }, { 20.2, 20.5 }, { 18, 20.5 } },
    { { 15.8, 20.5 }, { 15, 26 }, { 13.8, 29.5 } },
    { { 13, 31.5 }, { 12, 33 }, { 10.5, 33 } },
    { { 8.5, 33 }, { 6.8, 30.5 }, { 6.5, 27 } },
    { { 6, 22 }, { 10, 18.5 }, { 14.5, 17.2 } },
    { { 13.5, 17 }, { 12, 17 }, { 10.5, 16.5 } },
    { { 4.5, 14.5 }, { 0, 9 }, { 0, 3.5 } },
    { { 0, 1.5 }, { 1, 0 }, { 3, 0 } },
    { { 7.5, 0 }, { 13, 4.5 }, { 16.1, 8.2 } },
    { { 16.1, 6.6 }, { 16.8, 5.5 }, { 18, 5.5 } },
} };

} // namespace

QPainterPath mothMarkPath(const QRectF& rect)
{
    // One scale for both axes keeps the proportions, and the smaller ratio makes the whole box
    // fit: in 72 × 100 the ratios are 2 and about 2.94, so s is 2, the box covers 72 × 68 and
    // starts 16 below the top. A negative size gives 0, which collapses the mark onto the centre
    // instead of mirroring it.
    const double s
        = std::max(0.0, std::min(rect.width() / mothMarkDesignBox.width(), rect.height() / mothMarkDesignBox.height()));
    const QPointF offset(
        rect.center().x() - mothMarkDesignBox.width() / 2 * s, rect.center().y() - mothMarkDesignBox.height() / 2 * s);
    const auto map = [&](QPointF p) { return offset + p * s; };

    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const QPointF& c : spotCentres) {
        const double kx = spotRadiusX * kappa;
        const double ky = spotRadiusY * kappa;
        const QPointF top = c + QPointF(0, -spotRadiusY);
        const QPointF right = c + QPointF(spotRadiusX, 0);
        const QPointF bottom = c + QPointF(0, spotRadiusY);
        const QPointF left = c + QPointF(-spotRadiusX, 0);
        path.moveTo(map(top));
        path.cubicTo(map(top + QPointF(kx, 0)), map(right + QPointF(0, -ky)), map(right));
        path.cubicTo(map(right + QPointF(0, ky)), map(bottom + QPointF(kx, 0)), map(bottom));
        path.cubicTo(map(bottom + QPointF(-kx, 0)), map(left + QPointF(0, ky)), map(left));
        path.cubicTo(map(left + QPointF(0, -ky)), map(top + QPointF(-kx, 0)), map(top));
        path.closeSubpath();
    }
    path.moveTo(map(outlineStart));
    for (const Cubic& c : outline)
        path.cubicTo(map(c.c1), map(c.c2), map(c.end));
    path.closeSubpath();
    return path;
}

QString svgPathData(const QPainterPath& path)
{
    QStringList parts;
    const auto number = [](double v) { return QString::number(v, 'g', 10); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // Qt stores a cubic as one CurveToElement, its first control point, and two
        // CurveToDataElement for the second control point and the end, so the three pairs after C
        // come from three turns of the loop.
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // Closing a subpath leaves no element type of its own, so each later move, and the end
            // of the path below, writes the Z of the subpath before it.
            if (i > 0)
                parts << QStringLiteral("Z");
            parts << QStringLiteral("M") << number(e.x) << number(e.y);
            break;
        case QPainterPath::LineToElement:
            parts << QStringLiteral("L") << number(e.x) << number(e.y);
            break;
        case QPainterPath::CurveToElement:
            parts << QStringLiteral("C") << number(e.x) << number(e.y);
            break;
        case QPainterPath::CurveToDataElement:
            parts << number(e.x) << number(e.y);
            break;
        }
    }
    if (!path.isEmpty())
        parts << QStringLiteral("Z");
    return parts.join(u' ');
}

QString MothMarkPath::svgPath(double width, double height) const
{
    return svgPathData(mothMarkPath(QRectF(0, 0, width, height)));
}

} // namespace pixmoth::ui
