/*
 * Checks how a device frame is scaled into an area and how its corner radius follows from its
 * shape, first through fitLiveScreen and then through the object that announces its changes. The
 * radius is a share of the displayed short side: 0.13 for tall frames, 0.045 for the others.
 */
#include "ui/LiveScreenGeometry.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pixmoth::ui;

namespace {

TEST(LiveScreenGeometryTest, FitsThePictureAndRoundsItsCorners)
{
    struct Case {
        QSizeF frame;
        double width, height, radius;
    };
    const QSizeF area(600, 400);
    // The phone scales by 400 / 2532, so 1170 becomes 184.83 and the radius 0.13 * 184.83 = 24.03.
    // Held sideways, its short side is the height: 0.13 * 277.25 = 36.04.
    const Case cases[] = {
        { { 1170, 2532 }, 184.83, 400, 24.03 }, // phone: long / short about 2.16
        { { 2048, 2732 }, 299.85, 400, 13.49 }, // tablet: about 1.33
        { { 0, 0 }, 184.62, 400, 24.0 }, // unknown: the portrait placeholder
        { { 2532, 1170 }, 600, 277.25, 36.04 }, // phone held sideways
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.width());
        const LiveScreenFit fit = fitLiveScreen(c.frame, area);
        EXPECT_NEAR(fit.displayed.width(), c.width, 0.005);
        EXPECT_NEAR(fit.displayed.height(), c.height, 0.005);
        EXPECT_NEAR(fit.cornerRadius, c.radius, 0.005);
    }
    EXPECT_EQ(fitLiveScreen({ 0, 0 }, area).picture, QSizeF(9, 19.5));
}

// 900 / 500 is exactly 1.8 and still takes the small radius; 901 / 500 = 1.802 takes the large
// one.
TEST(LiveScreenGeometryTest, ExactlyNineToFiveIsNotTall)
{
    const LiveScreenFit fit = fitLiveScreen({ 500, 900 }, { 600, 400 });
    EXPECT_NEAR(fit.displayed.width(), 222.22, 0.005);
    EXPECT_NEAR(fit.cornerRadius, 222.222 * 0.045, 0.005);
    const LiveScreenFit taller = fitLiveScreen({ 500, 901 }, { 600, 400 });
    EXPECT_NEAR(taller.cornerRadius, taller.displayed.width() * 0.13, 1e-9);
}

TEST(LiveScreenGeometryTest, QmlObjectFollowsItsInputs)
{
    LiveScreenGeometry geometry;
    QSignalSpy changes(&geometry, &LiveScreenGeometry::changed);
    geometry.setArea({ 600, 400 });
    geometry.setFrameSize({ 2048, 2732 });
    EXPECT_NEAR(geometry.displayedWidth(), 299.85, 0.005);
    EXPECT_NEAR(geometry.cornerRadius(), 13.49, 0.005);
    // Setting an equal size emits nothing, so the count stays at one for the area and one for the
    // frame.
    geometry.setFrameSize({ 2048, 2732 });
    EXPECT_EQ(changes.count(), 2);
    geometry.setArea({ 0, 0 });
    EXPECT_EQ(geometry.displayedWidth(), 0);
}

} // namespace
