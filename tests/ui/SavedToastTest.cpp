/*
 * Loads small pieces of QML into a harness window and checks them through the text, position and
 * size of their named child items. The toast tests pass in a saved file's facts and read the
 * wording back, or click the button and compare what the recorded desktop was asked to do. The row
 * test measures where label and value end up, to see which of them gives way when the width runs
 * short.
 */
#include "ViewHarness.h"
#include "support/TestSupport.h"

#include <QQuickItem>
#include <gtest/gtest.h>

using namespace pixmoth::test;

namespace {

const QUrl fileURL = QUrl::fromLocalFile(QStringLiteral("/videos/Screen 2025-01-31 at 10.15.00.mp4"));

// The varying facts go in as initial properties, with size as a double because QML numbers are
// doubles. The duration is fixed at 42.7, which the cases expect as 0:42: the fraction is cut off,
// not rounded up to 0:43.
QQuickItem* loadToast(ViewHarness& harness, bool studio, qint64 size)
{
    return harness.load(R"(
        import QtQuick
        import PixmothMirror
        SavedToast {
            required property url fileURL
            url: fileURL
            duration: 42.7
        })",
        { { QStringLiteral("fileURL"), fileURL }, { QStringLiteral("studio"), studio },
            { QStringLiteral("size"), double(size) } });
}

TEST(SavedToastTest, ReadsSavedWithItsFacts)
{
    struct Case {
        bool studio;
        qint64 size;
        const char* title;
        const char* facts;
    };
    // The title depends on studio alone. A size of 0 is expected as a dash in place of a figure.
    const Case cases[] = {
        { true, 1'234'567, "Saved and sent to the studio", "0:42 · 1.2 MB" },
        { false, 1'234'567, "Saved", "0:42 · 1.2 MB" },
        { false, 0, "Saved", "0:42 · —" },
    };
    for (const Case& c : cases) {
        // A new window for each case, so that find() cannot pick up an item left from the case
        // before.
        ViewHarness harness;
        ASSERT_TRUE(loadToast(harness, c.studio, c.size));
        EXPECT_EQ(harness.find("toastTitle")->property("text").toString(), QString::fromUtf8(c.title));
        EXPECT_EQ(harness.find("toastFacts")->property("text").toString(), QString::fromUtf8(c.facts));
    }
}

TEST(SavedToastTest, ShowInFolderRevealsTheFile)
{
    ViewHarness harness;
    ASSERT_TRUE(loadToast(harness, false, 10));
    QQuickItem* button = harness.find("toastRevealButton");
    ASSERT_TRUE(button);
    harness.click(harness.centreOf(button));
    const std::vector<RecordingDesktop::Call> expected{ { QStringLiteral("reveal"), fileURL } };
    EXPECT_EQ(harness.desktop->calls, expected);
}

TEST(InfoRowTest, LongValueIsShortenedInTheMiddleAndTheLabelStaysWhole)
{
    ViewHarness harness;
    ASSERT_TRUE(harness.load(R"(
        import QtQuick
        import PixmothMirror
        Item {
            width: 240; height: 30
            property alias value: row.value
            InfoRow {
                id: row
                width: 240
                icon: "iphone.gen3"
                label: "Model"
                value: "A very long device name that cannot possibly fit in the card"
            }
        })"));
    QQuickItem* label = harness.find("labelText");
    QQuickItem* value = harness.find("valueText");
    EXPECT_FALSE(label->property("truncated").toBool());
    // The implicit width is what the full text asks for, so equality means the label was not
    // squeezed at all.
    EXPECT_EQ(label->width(), label->implicitWidth());
    EXPECT_TRUE(value->property("truncated").toBool());
    // Half a pixel is allowed for fractional text widths.
    EXPECT_LE(value->x() + value->width(), 240.5);
    EXPECT_GE(value->x() - (label->x() + label->width()), 8 + 2 * 8 - 0.5); // spacer 8 between two gaps

    // Set through the alias on the root item. The row may lay itself out again only later, so the
    // flag is polled before the right edge is measured.
    harness.root->setProperty("value", QStringLiteral("60 Hz"));
    EXPECT_TRUE(waitUntil([&] { return !value->property("truncated").toBool(); }));
    EXPECT_NEAR(value->x() + value->width(), 240, 0.5);
}

} // namespace
