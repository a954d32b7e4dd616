/*
 * Checks when a saved window rectangle is used again, given the screens present and a minimum
 * size.
 */
#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

using namespace pixmoth::app;

namespace {

// A window comes back where it was only when it lies wholly on a screen that is still there.
TEST(WindowPlacementTest, RestoresOnlyWhatFitsAPresentScreen)
{
    const QSize minimum(820, 600);
    const QList<QRect> laptop{ QRect(0, 0, 1920, 1160) };
    // The second screen begins at x = 1920, where the first one ends.
    const QList<QRect> twoScreens{ QRect(0, 0, 1920, 1160), QRect(1920, 0, 2560, 1400) };
    struct Case {
        const char* label;
        QRect saved;
        QList<QRect> screens;
        bool restored;
    };
    // A window at x = 1500 and 1040 wide reaches 2540, past the first screen's 1920. Adding the
    // second screen does not help, although the two together cover it: one screen has to hold it
    // whole. A rectangle equal to the screen still fits.
    const Case cases[] = {
        { "on the screen", QRect(100, 80, 1040, 760), laptop, true },
        { "filling the screen", QRect(0, 0, 1920, 1160), laptop, true },
        { "on the second screen", QRect(2200, 100, 1200, 900), twoScreens, true },
        { "second screen unplugged", QRect(2200, 100, 1200, 900), laptop, false },
        { "hanging over the edge", QRect(1500, 80, 1040, 760), laptop, false },
        { "across two screens", QRect(1500, 80, 1040, 760), twoScreens, false },
        { "below the minimum size", QRect(100, 80, 600, 400), laptop, false },
        { "nothing saved", QRect(), laptop, false },
        { "no screen", QRect(100, 80, 1040, 760), {}, false },
    };
    for (const Case& c : cases) {
        const auto geometry = restoredGeometry(c.saved, c.screens, minimum);
        EXPECT_EQ(geometry.has_value(), c.restored) << c.label;
        if (geometry) {
            // A rectangle that is accepted comes back unchanged, neither moved nor resized.
            EXPECT_EQ(*geometry, c.saved) << c.label;
        }
    }
}

} // namespace
