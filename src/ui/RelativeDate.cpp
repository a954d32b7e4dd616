/*
 * Turns the distance between two times into a phrase such as "Yesterday" with ICU's calendar and
 * relative formatter. relativeTitle splits the distance into calendar and clock units and lets the
 * largest non-zero one choose the wording. Clock units are rounded by a smaller one; calendar
 * units are counted again from an aligned reference. The ICU calls share one status and pass a
 * failure along, so it is checked after groups of calls, and a failure gives an empty string.
 */
#include "ui/RelativeDate.h"

#include <QTimeZone>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace pixmoth::ui {

namespace {

struct Unit {
    UCalendarDateFields field;
    URelativeDateTimeUnit relativeUnit;
    int seconds; // length of a clock unit, 0 for calendar units
};

// Largest first, as the wording picks the largest unit that is not zero.
constexpr std::array<Unit, 7> units{ {
    { UCAL_YEAR, UDAT_REL_UNIT_YEAR, 0 },
    { UCAL_MONTH, UDAT_REL_UNIT_MONTH, 0 },
    { UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK, 0 },
    { UCAL_DATE, UDAT_REL_UNIT_DAY, 0 },
    { UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR, 3600 },
    { UCAL_MINUTE, UDAT_REL_UNIT_MINUTE, 60 },
    { UCAL_SECOND, UDAT_REL_UNIT_SECOND, 1 },
} };

using Differences = std::array<int32_t, units.size()>;

// fieldDifference moves the calendar by what it counted, so each smaller unit measures just the
// remainder: from 10:00 to 11:30 gives 1 hour and 30 minutes, not 90. This needs the units in
// descending order. Counts are negative when the second time is earlier.
Differences difference(icu::Calendar& calendar, UDate from, UDate to, UErrorCode& status)
{
    Differences result{};
    calendar.setTime(from, status);
    for (size_t i = 0; i < units.size(); ++i)
        result[i] = calendar.fieldDifference(to, units[i].field, status);
    return result;
}

int firstNonZero(const Differences& values, size_t from = 0)
{
    for (size_t i = from; i < values.size(); ++i) {
        if (values[i] != 0)
            return int(i);
    }
    return -1;
}

// The start (or last second) of the calendar unit that holds the reference, so that two times
// 23 hours apart on different days count as one day apart.
UDate alignedReference(icu::Calendar& calendar, UDate reference, size_t unit, bool toStart, UErrorCode& status)
{
    calendar.setTime(reference, status);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    switch (units[unit].field) {
    case UCAL_WEEK_OF_YEAR:
        calendar.set(UCAL_DAY_OF_WEEK, calendar.getFirstDayOfWeek(status));
        break;
    case UCAL_MONTH:
        calendar.set(UCAL_DATE, 1);
        break;
    case UCAL_YEAR:
        calendar.set(UCAL_DAY_OF_YEAR, 1);
        break;
    default:
        break;
    }
    if (!toStart) {
        calendar.add(units[unit].field, 1, status);
        calendar.add(UCAL_SECOND, -1, status);
    }
    return calendar.getTime(status);
}

QString fromUnicode(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    return icu::Locale(locale.name().toLatin1().constData());
}

QString upperFirst(const QString& text, const QLocale& locale)
{
    if (text.isEmpty())
        return text;
    // A character beyond the basic plane takes two QChars, which must be upper-cased together.
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return locale.toUpper(text.left(first)) + text.mid(first);
}

} // namespace

QString relativeTitle(const QDateTime& date, const QDateTime& now, const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = icuLocale(locale);
    const QByteArray zoneID = QTimeZone::systemTimeZoneId();
    // The calendar takes ownership of the zone. Days begin and end by the system's time zone,
    // whatever zone the two QDateTime values carry.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID.constData())), where, status));
    if (U_FAILURE(status))
        return {};

    const auto reference = UDate(now.toMSecsSinceEpoch());
    // Whole seconds only: round the distance to the nearest second.
    const double distance = std::round(double(date.toMSecsSinceEpoch() - now.toMSecsSinceEpoch()) / 1000.0);
    // 59.6 seconds ago becomes 60, so it counts as 1 minute instead of being cut to 59 seconds.
    const UDate target = reference + distance * 1000.0;

    const Differences values = difference(*calendar, reference, target, status);
    int largest = firstNonZero(values);
    // Kept when the two times are the same after rounding: 0 seconds, which English words as
    // "now".
    double value = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    if (largest >= 0) {
        unit = units[size_t(largest)].relativeUnit;
        value = values[size_t(largest)];
        if (units[size_t(largest)].seconds > 0) {
            // Round to the nearest unit using the next smaller one that is not zero.
            const int next = firstNonZero(values, size_t(largest) + 1);
            if (next >= 0) {
                // 1 hour 30 minutes back is -1 and -30 with a range of 60; 30 doubled reaches 60,
                // so the value becomes -2. With 2 hours, 0 minutes and 40 seconds the range is
                // 3600 and the value stays.
                const int range = units[size_t(largest)].seconds / units[size_t(next)].seconds;
                if (std::abs(values[size_t(next)]) * 2 >= range)
                    value += values[size_t(next)] > 0 ? 1 : -1;
            }
        } else {
            // At Tuesday 10:00, Sunday 11:00 is 47 hours back, which counts as 1 day; measured
            // from Tuesday 23:59:59 it is 2 days and some hours, so the value becomes -2. The unit
            // is looked up again because aligning can lift it: 6 days and 20 hours back from 10:00
            // becomes more than 7 days, hence 1 week.
            const UDate aligned = alignedReference(*calendar, reference, size_t(largest), reference < target, status);
            const Differences alignedValues = difference(*calendar, aligned, target, status);
            const int alignedLargest = firstNonZero(alignedValues);
            if (alignedLargest >= 0) {
                unit = units[size_t(alignedLargest)].relativeUnit;
                value = alignedValues[size_t(alignedLargest)];
            }
        }
    }
    if (U_FAILURE(status))
        return {};

    icu::RelativeDateTimeFormatter formatter(where, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    formatter.format(value, unit, text, status);
    if (U_FAILURE(status))
        return {};
    return upperFirst(fromUnicode(text), locale);
}

} // namespace pixmoth::ui
