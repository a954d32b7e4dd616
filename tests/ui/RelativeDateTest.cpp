/*
 * Checks the wording of relativeTitle for a date seen from a given moment, in English and two
 * other languages. The moment and the locale are passed in as arguments, so the results depend
 * neither on the system clock nor on the machine's language.
 */
#include "ui/RelativeDate.h"

#include <gtest/gtest.h>

using namespace pixmoth::ui;

namespace {

const QLocale english(QStringLiteral("en_US"));
const QDateTime now(QDate(2025, 1, 31), QTime(14, 5, 9));

TEST(RelativeDateTest, NamedWideWordsWithAnUpperCaseStart)
{
    // Times are rounded to the nearest unit: 5 minutes 40 seconds gives 6 minutes. One day to
    // either side has a word of its own, while three days are counted.
    const std::pair<QDateTime, const char*> cases[] = {
        { now.addDays(-1), "Yesterday" },
        { now.addSecs(-5 * 60), "5 minutes ago" },
        { now.addSecs(-1 * 60), "1 minute ago" },
        { now.addSecs(-5 * 60 - 40), "6 minutes ago" },
        { now.addSecs(-3 * 3600), "3 hours ago" },
        { now.addDays(-3), "3 days ago" },
        { now.addSecs(-30), "30 seconds ago" },
        { now, "Now" },
        { now.addDays(1), "Tomorrow" },
    };
    for (const auto& [date, expected] : cases)
        EXPECT_EQ(relativeTitle(date, now, english), QString::fromUtf8(expected))
            << date.toString(Qt::ISODate).toStdString();
}

TEST(RelativeDateTest, DaysCountByCalendarDay)
{
    // 23 hours back at 14:05 is yesterday; a minute after midnight, 2 minutes back is also yesterday
    // but counts in minutes, since minutes are the largest unit that is not zero.
    EXPECT_EQ(relativeTitle(now.addSecs(-23 * 3600), now, english), QStringLiteral("23 hours ago"));
    const QDateTime earlyMorning(QDate(2025, 1, 31), QTime(0, 1, 0));
    EXPECT_EQ(relativeTitle(earlyMorning.addSecs(-120), earlyMorning, english), QStringLiteral("2 minutes ago"));
    const QDateTime evening(QDate(2025, 1, 31), QTime(22, 0, 0));
    // From 23:00 on the 29th to 22:00 on the 31st is 47 hours, short of two full days, yet two
    // dates apart.
    EXPECT_EQ(
        relativeTitle(QDateTime(QDate(2025, 1, 29), QTime(23, 0, 0)), evening, english), QStringLiteral("2 days ago"));
}

TEST(RelativeDateTest, FollowsTheLanguage)
{
    // Both languages write these words in lower case within a sentence, so the capital has to be
    // added for them too.
    EXPECT_EQ(relativeTitle(now.addDays(-1), now, QLocale(QStringLiteral("de_DE"))), QStringLiteral("Gestern"));
    EXPECT_EQ(relativeTitle(now.addDays(-1), now, QLocale(QStringLiteral("fr_FR"))), QStringLiteral("Hier"));
}

} // namespace
