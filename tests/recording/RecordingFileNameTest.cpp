/*
 * Compares recording file names with exact strings: slash, backslash and colon each become one
 * dash, the rest of the device name is kept, and the local time and .mp4 follow.
 */
#include "recording/RecordingFileName.h"

#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::recording;

TEST(RecordingFileName, ReplacesPathCharactersAndAppendsTheLocalTime)
{
    const QDateTime at(QDate(2025, 1, 31), QTime(14, 5, 9));
    // A missing name becomes Screen, but a present null string is used as it is, so its result
    // starts with the separating space.
    const struct {
        std::optional<QString> name;
        QString expected;
    } table[] = {
        { QStringLiteral("Studio iPhone: A/B"), QStringLiteral("Studio iPhone- A-B 2025-01-31 at 14.05.09.mp4") },
        { std::nullopt, QStringLiteral("Screen 2025-01-31 at 14.05.09.mp4") },
        { QStringLiteral("a//b"), QStringLiteral("a--b 2025-01-31 at 14.05.09.mp4") },
        { QStringLiteral("x\\y:z"), QStringLiteral("x-y-z 2025-01-31 at 14.05.09.mp4") },
        { QStringLiteral(" spaced  name "), QStringLiteral(" spaced  name  2025-01-31 at 14.05.09.mp4") },
        { QStringLiteral("::"), QStringLiteral("-- 2025-01-31 at 14.05.09.mp4") },
        { QString(), QStringLiteral(" 2025-01-31 at 14.05.09.mp4") },
        { QStringLiteral("iPad \u00E9\u6F22"), QStringLiteral("iPad \u00E9\u6F22 2025-01-31 at 14.05.09.mp4") },
    };
    for (const auto& row : table)
        EXPECT_EQ(recordingFileName(row.name, at).toStdString(), row.expected.toStdString());
}

TEST(RecordingFileName, UsesTheLocalTimeOfAnInstant)
{
    // In any zone but UTC, printing the UTC fields unconverted would give another hour, and
    // perhaps another day.
    const QDateTime local(QDate(2024, 12, 31), QTime(23, 59, 59));
    EXPECT_EQ(recordingFileName(QStringLiteral("P"), local.toUTC()), QStringLiteral("P 2024-12-31 at 23.59.59.mp4"));
}
