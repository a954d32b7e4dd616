/*
 * Loads a RecordingRow from inline QML into a ViewHarness and checks the wording, hover effects,
 * mouse actions, context menu and tooltip it produces. The fixture builds one row for a file dated
 * a day before the harness clock. Its tests find the row's parts by object name, drive them with
 * simulated mouse input, then read back properties, a signal count or the calls noted in
 * harness.desktop. The ageing test stands apart and builds one harness per case, because each case
 * needs its own start time.
 */
#include "ViewHarness.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixmoth::test;

namespace {

// Serves both as the row's recording and as the URL expected in the desktop calls. The dots inside
// the time matter to the tooltip test, which wants only the last suffix removed.
const QUrl fileURL = QUrl::fromLocalFile(QStringLiteral("/videos/Screen 2025-01-31 at 10.15.00.mp4"));

class RecordingRowTest : public ::testing::Test {
protected:
    // The row spans x 10 to 250 in an Item 260 wide, which leaves a margin where the hover test
    // can move the mouse off the row.
    void SetUp() override
    {
        row = harness.load(R"(
            import QtQuick
            import PixmothMirror
            Item {
                width: 260; height: 120
                property alias row: row
                RecordingRow {
                    id: row
                    objectName: "row"
                    x: 10; y: 10; width: 240
                    recording: ({ url: fileURL, date: fileDate, size: 1234567 })
                    duration: 65.2
                }
                required property url fileURL
                required property date fileDate
            })",
            { { QStringLiteral("fileURL"), fileURL },
                { QStringLiteral("fileDate"), harness.clock->now().addDays(-1) } });
        // load() hands back the root Item, so the pointer is first checked for a loading error and
        // then moved on to the inner row. A failed ASSERT here keeps the test body from running.
        ASSERT_TRUE(row);
        row = harness.find("row");
        ASSERT_TRUE(row);
    }

    // Callers use the result without a null check, so the name must exist in the loaded row.
    QQuickItem* item(const char* name) const { return harness.find(name); }
    QColor background() const { return item("rowBackground")->property("color").value<QColor>(); }

    ViewHarness harness;
    QQuickItem* row = nullptr;
};

TEST_F(RecordingRowTest, ShowsTitleAndDetails)
{
    EXPECT_EQ(item("titleText")->property("text").toString(), QStringLiteral("Yesterday"));
    EXPECT_EQ(item("detailText")->property("text").toString(), QString::fromUtf8("1:05 · 1.2 MB"));
    // An invalid QVariant carries no duration. The separating dot has to go together with the
    // time, leaving the size alone.
    row->setProperty("duration", QVariant());
    EXPECT_EQ(item("detailText")->property("text").toString(), QStringLiteral("1.2 MB"));
}

// A row's date is read again as often as its wording can change: each second below an hour,
// at every turn of the minute otherwise, midnight included.
TEST(RecordingRowAgeTest, TheRelativeDateAgesWithTheClock)
{
    using namespace std::chrono_literals;
    // One timeline: the clock stands at start, the file is fileAgeSeconds older than that, and the
    // title must change from before to after once wait has passed.
    struct Case {
        const char* label;
        QDateTime start;
        qint64 fileAgeSeconds;
        std::chrono::milliseconds wait;
        const char* before;
        const char* after;
    };
    const QDate day(2025, 1, 31);
    // "over midnight" counts calendar days, not spans of 24 hours: 25 hours before 23:59:30 on the
    // 31st is 22:59:30 on the 30th, so "Yesterday". After 31 seconds it is 00:00:01 on 1 February,
    // two dates later, though barely more than 25 hours have passed. In the last case 60 + 31 = 91
    // seconds, just over a minute and a half, reads as "2 minutes ago" while the clock has only
    // gone from 14:05:09 to 14:05:40.
    const Case cases[] = {
        { "ten minutes", QDateTime(day, QTime(14, 5, 9)), 0, 10min, "Now", "10 minutes ago" },
        { "two minutes", QDateTime(day, QTime(14, 5, 9)), 0, 2min, "Now", "2 minutes ago" },
        { "over midnight", QDateTime(day, QTime(23, 59, 30)), 25 * 3600, 31s, "Yesterday", "2 days ago" },
        // Seconds are counted as they pass, not at the next turn of the minute.
        { "seconds", QDateTime(day, QTime(14, 5, 9)), 0, 38s, "Now", "38 seconds ago" },
        { "into the first minute", QDateTime(day, QTime(14, 5, 9)), 0, 63s, "Now", "1 minute ago" },
        // "1 minute" becomes "2 minutes" at a minute and a half, between two turns of the clock's minute.
        { "minutes turn at the half", QDateTime(day, QTime(14, 5, 9)), 60, 31s, "1 minute ago", "2 minutes ago" },
    };
    for (const Case& c : cases) {
        ViewHarness harness;
        // The clock is set before loading, so that the row's first wording is already measured
        // from the case's start.
        harness.setNow(c.start);
        ASSERT_TRUE(harness.load(R"(
            import QtQuick
            import PixmothMirror
            RecordingRow {
                width: 240
                required property date fileDate
                recording: ({ url: "file:///videos/a.mp4", date: fileDate, size: 10 })
            })",
            { { QStringLiteral("fileDate"), c.start.addSecs(-c.fileAgeSeconds) } }));
        QQuickItem* title = harness.find("titleText");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->property("text").toString(), QString::fromUtf8(c.before)) << c.label;
        // The view is not loaded again: the same title item must pick up the new wording by itself
        // as time passes.
        harness.passTime(c.wait);
        EXPECT_EQ(title->property("text").toString(), QString::fromUtf8(c.after)) << c.label;
    }
}

TEST_F(RecordingRowTest, HoverShowsTheMagnifierAndBackgroundAtOnce)
{
    EXPECT_FALSE(item("revealButton")->isVisible());
    EXPECT_EQ(background().alpha(), 0);

    // Nothing waits between the hover and the checks, so a delayed or gradual change would fail
    // here.
    harness.hover(harness.centreOf(row));
    EXPECT_TRUE(item("revealButton")->isVisible());
    EXPECT_EQ(background(), QColor::fromRgbF(1, 1, 1, 0.05));

    // x 255 lies in the margin to the right of the row, which ends at 250.
    harness.hover(QPoint(255, 115));
    EXPECT_FALSE(item("revealButton")->isVisible());
    EXPECT_EQ(background().alpha(), 0);
}

TEST_F(RecordingRowTest, MagnifierRevealsAndDoubleClickOpens)
{
    // The button is visible only while the row is hovered, so the mouse has to be there before the
    // click.
    harness.hover(harness.centreOf(row));
    harness.click(harness.centreOf(item("revealButton")));
    QTest::mouseDClick(&harness.view, Qt::LeftButton, Qt::NoModifier, harness.centreOf(item("titleText")));
    QCoreApplication::processEvents();
    const std::vector<RecordingDesktop::Call> expected{ { QStringLiteral("reveal"), fileURL },
        { QStringLiteral("open"), fileURL } };
    // Comparing the whole list checks the order too, and that neither action ran twice.
    EXPECT_EQ(harness.desktop->calls, expected);
}

TEST_F(RecordingRowTest, SingleClickDoesNothing)
{
    harness.click(harness.centreOf(item("titleText")));
    // Gives a reaction that is queued or slightly delayed the chance to show up before the list is
    // checked.
    QTest::qWait(50);
    EXPECT_TRUE(harness.desktop->calls.empty());
}

TEST_F(RecordingRowTest, ContextMenuListsItsEntriesAndTrashesOnce)
{
    // The row is known here only as a QQuickItem, so its trash signal has to be named by string
    // instead of by member pointer.
    QSignalSpy trashes(row, SIGNAL(trash()));
    harness.click(harness.centreOf(row), Qt::RightButton);
    QObject* menu = harness.findObject("recordingMenu");
    ASSERT_TRUE(menu);
    // A popup's "opened" turns true only when it is fully open, later than "visible", so the
    // entries can be read and clicked from then on.
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));

    // The separator counts as an entry.
    ASSERT_EQ(menu->property("count").toInt(), 4);
    QStringList entries;
    for (int i = 0; i < 4; ++i) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
        ASSERT_TRUE(entry);
        // A separator has no text to compare, so it is recognised by its class name and noted as a
        // dashed line.
        entries << (QString::fromLatin1(entry->metaObject()->className()).contains(QStringLiteral("Separator"))
                ? QStringLiteral("---")
                : entry->property("text").toString());
    }
    EXPECT_EQ(entries,
        (QStringList{ QStringLiteral("Open"), QStringLiteral("Show in Folder"), QStringLiteral("---"),
            QStringLiteral("Move to Trash") }));

    QQuickItem* trash = harness.find("trashMenuItem");
    ASSERT_TRUE(trash);
    harness.click(harness.centreOf(trash));
    ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
    // The row only asks for the file to be trashed: the signal comes once and the desktop gets no
    // call.
    EXPECT_EQ(trashes.count(), 1);
    EXPECT_TRUE(harness.desktop->calls.empty());
}

TEST_F(RecordingRowTest, ContextMenuOpensAndReveals)
{
    QObject* menu = harness.findObject("recordingMenu");
    // Index 0 is "Open" and 1 is "Show in Folder". Each pass waits for the menu to close, so the
    // next right click opens it afresh.
    for (const int index : { 0, 1 }) {
        harness.click(harness.centreOf(row), Qt::RightButton);
        ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
        harness.click(harness.centreOf(entry));
        ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
    }
    const std::vector<RecordingDesktop::Call> expected{ { QStringLiteral("open"), fileURL },
        { QStringLiteral("reveal"), fileURL } };
    EXPECT_EQ(harness.desktop->calls, expected);
}

TEST_F(RecordingRowTest, TooltipIsTheFileNameWithoutExtension)
{
    QObject* tip = harness.findObject("recordingToolTip");
    ASSERT_TRUE(tip);
    // Cutting at the first dot instead of the last would leave "Screen 2025-01-31 at 10".
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("Screen 2025-01-31 at 10.15.00"));
    EXPECT_FALSE(tip->property("visible").toBool());
    harness.hover(harness.centreOf(item("titleText")));
    EXPECT_TRUE(waitUntil([&] { return tip->property("opened").toBool(); }));
}

} // namespace
