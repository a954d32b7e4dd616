#include "ViewHarness.h"
#include "ui/ShadowNinePatch.h"

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace pixmoth::test;
using pixmoth::ui::shadowNinePatch;

namespace {

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

struct PatchCase {
    int cornerRadius;
    int blur;
};

class ShadowNinePatchTable : public ::testing::TestWithParam<PatchCase> { };

TEST_P(ShadowNinePatchTable, StretchesWithoutSeamsAndFadesToNothing)
{
    const auto [cornerRadius, blur] = GetParam();
    const auto patch = shadowNinePatch(cornerRadius, blur, QColor(0, 0, 0, 153));
    const QImage& image = patch.image;
    const int side = 2 * patch.border + 1;
    ASSERT_EQ(image.size(), QSize(side, side));
    EXPECT_EQ(patch.border, 2 * blur + cornerRadius + 1);

    // Full strength inside the shape, nothing at the outer corners.
    EXPECT_NEAR(alphaAt(image, patch.border, patch.border), 153, 1);
    EXPECT_LE(alphaAt(image, 0, 0), 1);
    EXPECT_LE(alphaAt(image, side - 1, side - 1), 1);
    for (int y = 0; y < side; ++y) {
        // Mirrored, so the four corners match.
        EXPECT_NEAR(alphaAt(image, y, patch.border), alphaAt(image, side - 1 - y, patch.border), 1);
        // The stretched column is what its neighbours in the edges hold: no seam where it repeats.
        EXPECT_NEAR(alphaAt(image, patch.border, y), alphaAt(image, patch.border - 1, y), 1) << "row " << y;
        EXPECT_NEAR(alphaAt(image, patch.border, y), alphaAt(image, patch.border + 1, y), 1) << "row " << y;
    }
    // Fading out from the shape's edge, never back up.
    for (int y = patch.border; y > 0; --y)
        EXPECT_GE(alphaAt(image, patch.border, y), alphaAt(image, patch.border, y - 1));
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShadowNinePatchTable,
    ::testing::Values(PatchCase{ 24, 40 }, PatchCase{ 0, 10 }, PatchCase{ 60, 5 }, PatchCase{ 8, 0 }));

TEST(ShadowNinePatch, ImpossibleSizesAreBounded)
{
    const auto patch = shadowNinePatch(1 << 20, -5, Qt::black);
    EXPECT_LE(patch.image.width(), 2 * (2 * 256 + 512 + 1) + 1);
    EXPECT_EQ(patch.image.width(), 2 * patch.border + 1);
}

// The item draws through the renderer in use, including Qt Quick's software one, where shader
// effects draw nothing.
TEST(SoftShadowView, DarkensAroundItsShapeAndFadesWithinTheBlur)
{
    ViewHarness harness;
    QQuickItem* root = harness.load(R"(
        import QtQuick
        import PixmothMirror
        Rectangle {
            width: 300; height: 400
            color: "white"
            SoftShadow {
                x: 100; y: 100; width: 100; height: 200
                cornerRadius: 12
                blur: 20
                color: Qt.rgba(0, 0, 0, 0.6)
            }
        })");
    ASSERT_TRUE(root);
    const QImage shot = harness.view.grabWindow();
    ASSERT_FALSE(shot.isNull());
    const auto grey = [&](int x, int y) { return qGray(shot.pixel(x, y)); };
    EXPECT_NEAR(grey(150, 200), 102, 3); // 40% of white under 60% black
    EXPECT_LT(grey(95, 200), 240); // half a blur out, still shaded
    EXPECT_GT(grey(95, 200), grey(150, 200));
    EXPECT_GE(grey(78, 200), 254); // beyond the blur
    EXPECT_GE(grey(150, 78), 254);
    // The rounded corner is shaded less than the straight edge beside it.
    EXPECT_GT(grey(101, 101), grey(101, 200));
}

} // namespace
