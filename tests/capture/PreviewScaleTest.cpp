#include "capture/PreviewScale.h"

#include <gtest/gtest.h>

using pixmoth::capture::previewScaleSize;

namespace {

struct Case {
    QSize source;
    QSize drawn;
    QSize expected;
};

TEST(PreviewScaleTest, FitsTheDrawnSizeWithoutGrowingOrOddSizes)
{
    const Case cases[] = {
        // A phone shown small: the aspect kept, even for 4:2:0.
        { { 1170, 2532 }, { 262, 570 }, { 262, 566 } },
        { { 1170, 2532 }, { 524, 1140 }, { 524, 1134 } },
        // The drawn box wider than the picture: its height decides.
        { { 400, 200 }, { 200, 400 }, { 200, 100 } },
        { { 400, 200 }, { 600, 200 }, { 400, 200 } },
        // Drawn larger than the source: the source as it is, odd sizes included.
        { { 401, 201 }, { 1000, 1000 }, { 401, 201 } },
        // Not drawn yet: full size.
        { { 1170, 2532 }, { 0, 0 }, { 1170, 2532 } },
        // Tiny: at least 2x2.
        { { 1170, 2532 }, { 1, 1 }, { 2, 2 } },
        // No source yet.
        { { 0, 0 }, { 200, 200 }, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewScaleSize(c.source, c.drawn), c.expected)
            << c.source.width() << "x" << c.source.height() << " in " << c.drawn.width() << "x" << c.drawn.height();
}

} // namespace
