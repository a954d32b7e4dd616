/*
 * Chooses the interface font and a family with equal-width digits, and converts design pixels to
 * font points. The digit family is chosen once, in the constructor, so the application font must
 * be set before the singleton is created.
 */
#include "ui/Typography.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

namespace pixmoth::ui {

namespace {

bool hasTabularDigits(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const double zero = metrics.horizontalAdvance(u'0');
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(QChar(digit)), zero))
            return false;
    }
    return true;
}

} // namespace

QFont interfaceFont(const QFont& desktopFont)
{
    const QString inter = QStringLiteral("Inter");
    if (!QFontDatabase::hasFamily(inter))
        return desktopFont;
    // Copying keeps the desktop font's size, weight and style; only the family is replaced.
    QFont font(desktopFont);
    font.setFamilies({ inter });
    return font;
}

Typography::Typography(QObject* parent)
    : QObject(parent)
{
    const QFont system = QGuiApplication::font();
    // QFontInfo names the family actually matched, which can differ from the one requested.
    m_monospacedDigitsFamily = hasTabularDigits(system) ? QFontInfo(system).family()
                                                        : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

} // namespace pixmoth::ui

namespace pixmoth::ui {

double Typography::points(double pixels) const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // At 96 dpi, 13 pixels become 13 * 72 / 96 = 9.75 points.
    return pixels * 72.0 / dpi;
}

} // namespace pixmoth::ui
