#include "ui/Typography.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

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

Typography::Typography(QObject* parent)
    : QObject(parent)
{
    const QFont system = QGuiApplication::font();
    m_monospacedDigitsFamily = hasTabularDigits(system) ? QFontInfo(system).family()
                                                        : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

} // namespace pixmoth::ui
