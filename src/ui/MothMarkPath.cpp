#include "ui/MothMarkPath.h"

#include <QPointF>
#include <QStringList>
#include <algorithm>
#include <array>

namespace pixmoth::ui {

namespace {

// Control points of a quarter ellipse drawn with one cubic.
constexpr double kappa = 0.5522847498307936;

struct Cubic {
    QPointF c1, c2, end;
};

// The spots: two equal ellipses side by side, inside the notch between the hind wings.
constexpr std::array<QPointF, 2> spotCentres{ { { 16.3, 30.0 }, { 19.7, 30.0 } } };
constexpr double spotRadiusX = 1.3;
constexpr double spotRadiusY = 2.1;

// The outline, clockwise from the top of the head: right forewing (its tip at the top edge,
// its outer edge at x 36), right hind wing, the notch, then the left side mirrored.
constexpr QPointF outlineStart{ 18, 4.5 };
constexpr std::array<Cubic, 14> outline{ {
    { { 19.4, 4.5 }, { 20.3, 5.6 }, { 20.6, 7.2 } },
    { { 24, 3 }, { 28, 0 }, { 33, 0 } },
    { { 35.5, 0 }, { 36, 2 }, { 36, 5 } },
    { { 36, 10 }, { 32, 15 }, { 26, 17 } },
    { { 31, 19 }, { 32, 27 }, { 29, 31 } },
    { { 27.5, 33.6 }, { 25, 34.3 }, { 22.5, 33.6 } },
    { { 22.5, 28 }, { 21, 24.5 }, { 18, 24.5 } },
    { { 15, 24.5 }, { 13.5, 28 }, { 13.5, 33.6 } },
    { { 11, 34.3 }, { 8.5, 33.6 }, { 7, 31 } },
    { { 4, 27 }, { 5, 19 }, { 10, 17 } },
    { { 4, 15 }, { 0, 10 }, { 0, 5 } },
    { { 0, 2 }, { 0.5, 0 }, { 3, 0 } },
    { { 8, 0 }, { 12, 3 }, { 15.4, 7.2 } },
    { { 15.7, 5.6 }, { 16.6, 4.5 }, { 18, 4.5 } },
} };

} // namespace

QPainterPath mothMarkPath(const QRectF& rect)
{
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
        switch (e.type) {
        case QPainterPath::MoveToElement:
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
