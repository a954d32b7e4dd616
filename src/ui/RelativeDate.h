#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace pixmoth::ui {

// When a recording was made, relative to now, in named wide words of the locale's language
// ("Yesterday", "5 minutes ago"), its first character upper-cased.
QString relativeTitle(const QDateTime& date, const QDateTime& now, const QLocale& locale = QLocale());

} // namespace pixmoth::ui
