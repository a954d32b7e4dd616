/*
 * Checks how the video item places and draws a frame: a red picture is presented in several 32-bit
 * layouts and the grabbed window is compared with its blue background. The remaining tests need no
 * window and check the two static steps of the geometry, fitting a frame into a rectangle and then
 * moving its edges to whole pixels.
 */
#include "ViewHarness.h"
#include "support/TestSupport.h"
#include "ui/VideoFrameItem.h"

#include <QColor>
#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace pixmoth::test;
using pixmoth::capture::PreviewFrame;
using pixmoth::ui::VideoFrameItem;

namespace {

// Pure red in the given layout, in memory the item does not own (as a capture buffer is).
struct ForeignPixels {
    // Works only for layouts of four bytes a pixel: a frame of 100x200 takes 80000 bytes, with no
    // padding between rows.
    ForeignPixels(QImage::Format format, QSize size)
        : bytes(std::size_t(size.width()) * 4 * std::size_t(size.height()))
    {
        QImage red(size, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QImage converted = red.convertToFormat(format);
        for (int row = 0; row < size.height(); ++row)
            std::copy_n(converted.constScanLine(row), size.width() * 4, bytes.data() + row * size.width() * 4);
        // This QImage only refers to the bytes, so they have to outlive the frame and must not be
        // reallocated.
        frame = PreviewFrame(QImage(bytes.data(), size.width(), size.height(), size.width() * 4, format));
    }

    // Declared before the frame, so that the frame is destroyed first. A copied struct would have
    // a frame still pointing at the bytes of the first one.
    std::vector<uchar> bytes;
    PreviewFrame frame;
};

struct FormatCase {
    const char* name;
    QImage::Format format;
};

class VideoFrameItemFormats : public ::testing::TestWithParam<FormatCase> { };

TEST_P(VideoFrameItemFormats, DrawsTheFrameAspectFitAndNothingAroundIt)
{
    ViewHarness harness;
    QQuickItem* root = harness.load(R"(
        import QtQuick
        import PixmothMirror
        Rectangle {
            width: 300; height: 300
            color: "blue"
            VideoFrameItem { objectName: "picture"; anchors.fill: parent }
        })");
    ASSERT_TRUE(root);
    auto* item = qobject_cast<VideoFrameItem*>(harness.find("picture"));
    ASSERT_TRUE(item);

    // Nothing is drawn before the first frame.
    EXPECT_EQ(harness.view.grabWindow().pixelColor(150, 150), QColor(Qt::blue));

    const ForeignPixels pixels(GetParam().format, QSize(100, 200));
    item->frameSink()->present(pixels.frame);
    EXPECT_EQ(item->frameSize(), QSize(100, 200));
    // The height limits the scale: min(300/100, 300/200) = 1.5 gives 150x300, and (300 - 150) / 2
    // leaves 75 on either side.
    EXPECT_EQ(item->contentRect(), QRectF(75, 0, 150, 300));

    const QImage shot = harness.view.grabWindow();
    EXPECT_EQ(shot.pixelColor(150, 150), QColor(Qt::red)) << GetParam().name;
    // The picture spans x from 75 to 225, so 70 and 230 lie just outside it.
    EXPECT_EQ(shot.pixelColor(70, 150), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(230, 150), QColor(Qt::blue));

    // An empty frame takes the picture away.
    item->frameSink()->present(PreviewFrame());
    EXPECT_EQ(harness.view.grabWindow().pixelColor(150, 150), QColor(Qt::blue));
    EXPECT_TRUE(item->contentRect().isEmpty());
}

// Test names allow no spaces or commas, so the first four characters serve as the suffix: RGB3,
// RGBX, ARGB and RGBA. A new case needs a different start.
INSTANTIATE_TEST_SUITE_P(Formats, VideoFrameItemFormats,
    ::testing::Values(FormatCase{ "RGB32, as the preview sends", QImage::Format_RGB32 },
        FormatCase{ "RGBX8888", QImage::Format_RGBX8888 }, FormatCase{ "ARGB32", QImage::Format_ARGB32 },
        FormatCase{ "RGBA8888", QImage::Format_RGBA8888 }),
    [](const auto& info) { return std::string(info.param.name).substr(0, 4); });

TEST(VideoFrameItemFit, CentresTheFrameAsLargeAsFits)
{
    EXPECT_EQ(VideoFrameItem::fittedRect(QSizeF(100, 200), QRectF(0, 0, 300, 300)), QRectF(75, 0, 150, 300));
    // Here the width limits: a scale of 200/400 = 0.5 gives 200x100, centred at y = 10 + (400 -
    // 100) / 2 = 160.
    EXPECT_EQ(VideoFrameItem::fittedRect(QSizeF(400, 200), QRectF(10, 10, 200, 400)), QRectF(10, 160, 200, 100));
    // A frame without a size has no shape to keep and gets the whole rectangle.
    EXPECT_EQ(VideoFrameItem::fittedRect(QSizeF(0, 0), QRectF(0, 0, 50, 50)), QRectF(0, 0, 50, 50));
}

// The edges are rounded, not the size. In the first case the fit is 410x887 at y = 0.5, so the top
// goes to 1 and the bottom from 887.5 to 888, which keeps the height at 887.
TEST(VideoFrameItemGeometry, DrawnRectanglesEndOnWholePixels)
{
    // A 820x1774 frame in a 410x888 picture, as the live screen gets at scale 2.
    EXPECT_EQ(VideoFrameItem::snappedToPixels(VideoFrameItem::fittedRect(QSizeF(820, 1774), QRectF(0, 0, 410, 888))),
        QRectF(0, 1, 410, 887));
    // The bottom edge, 0.35 + 567.29 = 567.64, goes to 568 and the top to 0: a height of 568,
    // where rounding the height by itself would give 567.
    EXPECT_EQ(VideoFrameItem::snappedToPixels(QRectF(73.769, 0.35, 262.462, 567.29)), QRectF(74, 0, 262, 568));
    EXPECT_EQ(VideoFrameItem::snappedToPixels(QRectF(10, 160, 200, 100)), QRectF(10, 160, 200, 100));
}

} // namespace
