#pragma once

#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pixmoth::ui {

// The logo's design grid; the mark is drawn in these units and fitted into any rectangle.
inline constexpr QSizeF mothMarkDesignBox{ 36, 34 };

// The logo for a rectangle: two small ellipses (four cubics each, from their top point) and
// the moth's outline with a notch in its bottom edge that holds them. Fill it even-odd.
QPainterPath mothMarkPath(const QRectF& rect);

// A path as SVG path data ("M … C … Z"), every subpath closed.
QString svgPathData(const QPainterPath& path);

// The logo path for QML shapes.
class MothMarkPath : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString svgPath(double width, double height) const;
};

} // namespace pixmoth::ui
