/*
 * Picks the interface font family and converts pixel sizes to point sizes for the primary screen.
 */
#include "ui/Typography.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace pixmoth::ui {

QFont interfaceFont(const QFont& desktopFont)
{
    const QString inter = QStringLiteral("Inter");
    if (!QFontDatabase::hasFamily(inter))
        return desktopFont;
    QFont font(desktopFont);
    font.setFamilies({ inter });
    return font;
}

double Typography::points(double pixels) const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // A point is 1/72 inch: at 96 dpi, 12.5 pixels give 9.375 points.
    return pixels * 72.0 / dpi;
}

} // namespace pixmoth::ui
