#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pixmoth::ui {

// The interface font: Inter, whose medium and semibold are real cuts, where it is installed;
// otherwise the desktop's own font.
QFont interfaceFont(const QFont& desktopFont);

// Font choices the views share.
class Typography : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The font point size that renders at a size in logical pixels (the design's points), also
    // for fractional sizes such as 12.5, which a pixel size cannot hold.
    Q_INVOKABLE double points(double pixels) const;
};

} // namespace pixmoth::ui
