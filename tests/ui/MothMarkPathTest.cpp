/*
 * Checks the moth mark as geometry, element by element, without drawing it. The 36 by 34 design
 * box serves as the reference: one test pins down the structure and filled areas of the path in
 * that box, and another compares the path for other rectangles with it, point by point. The last
 * test ties the SVG text to the same path, so both forms have to change together.
 */
#include "ui/MothMarkPath.h"

#include <gtest/gtest.h>
#include <vector>

using namespace pixmoth::ui;

namespace {

std::vector<QPointF> points(const QPainterPath& path)
{
    std::vector<QPointF> result;
    for (int i = 0; i < path.elementCount(); ++i)
        result.emplace_back(path.elementAt(i));
    return result;
}

TEST(MothMarkPathTest, DesignBoxAtTheOriginIsTheDesignItself)
{
    const QPainterPath path = mothMarkPath(QRectF(0, 0, 36, 34));
    EXPECT_EQ(path.fillRule(), Qt::OddEvenFill);

    // Two ellipses of a move and four cubics each, then one outline of cubics.
    std::vector<int> moves;
    // A cubic takes three elements, so an ellipse spans 1 + 4 * 3 = 13 and the next move comes 13
    // elements after its own.
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto type = path.elementAt(i).type;
        EXPECT_NE(type, QPainterPath::LineToElement) << i;
        if (type == QPainterPath::MoveToElement)
            moves.push_back(i);
    }
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[1] - moves[0], 13);
    EXPECT_EQ(moves[2] - moves[1], 13);
    for (size_t s = 0; s < moves.size(); ++s) {
        // A subpath ends one element before the next move, and the last one ends with the path.
        // Closed means that this end point equals the start point exactly.
        const int last = s + 1 < moves.size() ? moves[s + 1] - 1 : path.elementCount() - 1;
        EXPECT_EQ(QPointF(path.elementAt(moves[s])), QPointF(path.elementAt(last))) << "subpath " << s << " is closed";
    }
    // Both ellipses start at their top point and have the same shape.
    const QRectF first = path.toSubpathPolygons().at(0).boundingRect();
    const QRectF second = path.toSubpathPolygons().at(1).boundingRect();
    EXPECT_NEAR(first.width(), second.width(), 1e-9);
    EXPECT_NEAR(first.height(), second.height(), 1e-9);
    EXPECT_DOUBLE_EQ(path.elementAt(moves[0]).y, first.top());
    EXPECT_DOUBLE_EQ(path.elementAt(moves[1]).y, second.top());

    // The outline touches the left, right and top edges; the spots sit in its notch, outside it.
    const QRectF outline = path.toSubpathPolygons().at(2).boundingRect();
    EXPECT_NEAR(outline.left(), 0, 1e-9);
    EXPECT_NEAR(outline.right(), 36, 1e-9);
    EXPECT_NEAR(outline.top(), 0, 1e-9);
    EXPECT_LE(outline.bottom(), 34);
    QPainterPath outlineOnly;
    // The outline is tested alone because the full path also fills the spots. A spot centre that
    // is outside here but inside the full path is filled by its ellipse and not by the outline.
    outlineOnly.addPolygon(path.toSubpathPolygons().at(2));
    EXPECT_FALSE(outlineOnly.contains(first.center()));
    EXPECT_FALSE(outlineOnly.contains(second.center()));
    EXPECT_TRUE(path.contains(first.center()));
    EXPECT_TRUE(path.contains(QPointF(6, 8))); // a forewing
    EXPECT_FALSE(path.contains(QPointF(18, 22.5))); // the notch between the hind wings
}

TEST(MothMarkPathTest, FitsCentredAndUniformly)
{
    const std::vector<QPointF> design = points(mothMarkPath(QRectF(0, 0, 36, 34)));
    struct Case {
        QRectF rect;
        double scale;
        QPointF offset;
    };
    // The scale is the smaller of the two side ratios, and the spare room is halved. For 26 by 25,
    // 26 / 36 = 0.722 is below 25 / 34 = 0.735, so the width is filled, the height becomes 24.56
    // and 0.22 stays free above and below.
    const Case cases[] = {
        { { 0, 0, 72, 34 }, 1, { 18, 0 } }, // twice as wide: 18 spare on each side
        { { 10, 20, 36, 34 }, 1, { 10, 20 } }, // moved: every point moves with it
        { { 0, 0, 26, 25 }, 26.0 / 36, { 0, (25 - 34 * 26.0 / 36) / 2 } },
        { { -5, 3, 36, 68 }, 1, { -5, 20 } }, // twice as tall: 17 spare above and below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect.width());
        const std::vector<QPointF> fitted = points(mothMarkPath(c.rect));
        ASSERT_EQ(fitted.size(), design.size());
        for (size_t i = 0; i < design.size(); ++i) {
            EXPECT_NEAR(fitted[i].x(), c.offset.x() + design[i].x() * c.scale, 1e-9);
            EXPECT_NEAR(fitted[i].y(), c.offset.y() + design[i].y() * c.scale, 1e-9);
        }
    }
}

TEST(MothMarkPathTest, ZeroRectangleCollapsesOntoItsMidPoint)
{
    const QPainterPath path = mothMarkPath(QRectF(40, 30, 0, 0));
    ASSERT_GT(path.elementCount(), 0);
    // The comparison is exact, so a NaN from dividing by a zero side would fail here too.
    for (int i = 0; i < path.elementCount(); ++i)
        EXPECT_EQ(QPointF(path.elementAt(i)), QPointF(40, 30)) << i;
}

TEST(MothMarkPathTest, SvgDataRoundTripsTheElements)
{
    const QString svg = svgPathData(mothMarkPath(QRectF(0, 0, 36, 34)));
    EXPECT_TRUE(svg.startsWith(QStringLiteral("M 16.6 25.5 C ")));
    EXPECT_EQ(svg.count(u'M'), 3);
    EXPECT_EQ(svg.count(u'Z'), 3);
    // Each cubic writes its own C, with none left implied: four for each ellipse and 18 for the
    // outline.
    EXPECT_EQ(svg.count(u'C'), 4 + 4 + 18);
    EXPECT_TRUE(svg.endsWith(QStringLiteral("18 5.5 Z")));
    // The object's svgPath has to give the same text from a bare width and height as the two free
    // functions do together.
    EXPECT_EQ(MothMarkPath().svgPath(36, 34), svg);
}

} // namespace
