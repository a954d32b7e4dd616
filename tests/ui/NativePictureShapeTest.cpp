#include "ui/NativePicture.h"

#include <QRegion>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

using pixmoth::ui::NativePicture;

namespace {

// The picture window's shape: rows of whole device pixels, handed to X as banded rectangles.
TEST(NativePictureShape, RowsOfTheInsetRoundedRectangle)
{
    struct Case {
        QSize size;
        qreal radius;
        qreal inset;
    };
    const Case cases[] = {
        { { 262, 567 }, 28.8, 1 }, // the default window's picture
        { { 262, 567 }, 28.8, 3 }, // while recording
        { { 524, 1134 }, 57.5, 2 }, // the same at scale 2
        { { 820, 1775 }, 90.1, 6 }, { { 40, 40 }, 0, 0 },
        { { 41, 13 }, 8, 1.5 }, // a corner larger than half the height is cut to it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()) + " r"
            + std::to_string(c.radius) + " inset " + std::to_string(c.inset));
        const std::vector<QRect> rows = NativePicture::shapeRows(c.size, c.radius, c.inset);
        ASSERT_FALSE(rows.empty());
        QRegion shape;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Banded: top to bottom, one rectangle per band, bands apart.
            if (i > 0) {
                EXPECT_GT(rows[i].top(), rows[i - 1].bottom());
            }
            shape += rows[i];
        }
        const int first = int(std::ceil(c.inset - 0.5));
        EXPECT_EQ(rows.front().top(), first);
        EXPECT_EQ(rows.back().bottom(), c.size.height() - 1 - first);
        // Mirrored both ways, and the straight middle reaches the inset edges.
        for (const QRect& row : rows) {
            EXPECT_EQ(row.left() + row.right(), c.size.width() - 1);
            EXPECT_TRUE(shape.contains(QPoint(row.left(), c.size.height() - 1 - row.top())));
        }
        const QRect middle = shape.boundingRect();
        EXPECT_EQ(middle.left(), first);
        EXPECT_EQ(middle.right(), c.size.width() - 1 - first);
        // Each pixel is in the shape as its centre lies in the rounded rectangle.
        const qreal r = std::min({ std::max<qreal>(0, c.radius - c.inset), (c.size.width() - 2 * c.inset) / 2,
            (c.size.height() - 2 * c.inset) / 2 });
        const QRectF inner(c.inset, c.inset, c.size.width() - 2 * c.inset, c.size.height() - 2 * c.inset);
        int wrong = 0;
        for (int y = 0; y < c.size.height(); ++y) {
            for (int x = 0; x < c.size.width(); ++x) {
                const QPointF p(x + 0.5, y + 0.5);
                const qreal dx = std::max({ inner.left() + r - p.x(), p.x() - (inner.right() - r), qreal(0) });
                const qreal dy = std::max({ inner.top() + r - p.y(), p.y() - (inner.bottom() - r), qreal(0) });
                const bool inside = inner.contains(p) && dx * dx + dy * dy <= r * r;
                wrong += inside == shape.contains(QPoint(x, y)) ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
