#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace pixmoth::ui {

// The colours of the user interface, shared by C++ and QML.
namespace palette {
inline const QColor windowBackground{ 10, 10, 10 };
inline const QColor sidebarBackground{ 17, 17, 17 };
inline const QColor cardBackground{ 22, 22, 22 };
inline const QColor hairline{ 255, 255, 255, qRound(0.08 * 255) };
inline const QColor accentBlue{ 51, 108, 250 };
inline const QColor secondaryText{ 255, 255, 255, qRound(0.55 * 255) };
inline const QColor tertiaryText{ 255, 255, 255, qRound(0.32 * 255) };
inline const QColor recordRed{ 255, 69, 58 };
// Menus, the device list and tooltips: lighter than the sidebar so they stand out from it.
inline const QColor popupBackground{ 44, 44, 46 };
// The rule under the menu bar, a shade darker than the bar.
inline const QColor menuBarRule{ 14, 14, 14 };
} // namespace palette

// The palette for QML, as the singleton Theme.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor windowBackground READ windowBackground CONSTANT)
    Q_PROPERTY(QColor sidebarBackground READ sidebarBackground CONSTANT)
    Q_PROPERTY(QColor cardBackground READ cardBackground CONSTANT)
    Q_PROPERTY(QColor hairline READ hairline CONSTANT)
    Q_PROPERTY(QColor accentBlue READ accentBlue CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor tertiaryText READ tertiaryText CONSTANT)
    Q_PROPERTY(QColor recordRed READ recordRed CONSTANT)
    Q_PROPERTY(QColor popupBackground READ popupBackground CONSTANT)
    Q_PROPERTY(QColor menuBarRule READ menuBarRule CONSTANT)
    // The sidebar's width: the window's first frame draws it before the content is made.
    Q_PROPERTY(int sidebarWidth READ sidebarWidth CONSTANT)

public:
    using QObject::QObject;
    QColor windowBackground() const { return palette::windowBackground; }
    QColor sidebarBackground() const { return palette::sidebarBackground; }
    QColor cardBackground() const { return palette::cardBackground; }
    QColor hairline() const { return palette::hairline; }
    QColor accentBlue() const { return palette::accentBlue; }
    QColor secondaryText() const { return palette::secondaryText; }
    QColor tertiaryText() const { return palette::tertiaryText; }
    QColor recordRed() const { return palette::recordRed; }
    QColor popupBackground() const { return palette::popupBackground; }
    QColor menuBarRule() const { return palette::menuBarRule; }
    static constexpr int sidebarWidth() { return 280; }
};

} // namespace pixmoth::ui
