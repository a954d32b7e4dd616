#include "ViewHarness.h"
#include "support/TestSupport.h"
#include "ui/VideoFrameItem.h"

#include <QColor>
#include <QImage>
#include <QVideoFrame>
#include <QVideoSink>
#include <cstring>
#include <gtest/gtest.h>

using namespace pixmoth::test;
using pixmoth::ui::VideoFrameItem;

namespace {

// A frame of one colour: pure red in the RGB layouts, a mid grey in the YUV one.
QVideoFrame solidFrame(QVideoFrameFormat::PixelFormat format, QSize size)
{
    QVideoFrame frame(QVideoFrameFormat(size, format));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int plane = 0; plane < frame.planeCount(); ++plane) {
        const int rows = plane == 0 ? size.height() : size.height() / 2;
        for (int row = 0; row < rows; ++row) {
            uchar* line = frame.bits(plane) + row * frame.bytesPerLine(plane);
            const int bytes = frame.bytesPerLine(plane);
            if (format == QVideoFrameFormat::Format_YUV420P) {
                std::memset(line, 128, std::size_t(bytes));
                continue;
            }
            for (int x = 0; x + 3 < bytes; x += 4) {
                const bool bgr
                    = format == QVideoFrameFormat::Format_BGRX8888 || format == QVideoFrameFormat::Format_BGRA8888;
                line[x + 0] = bgr ? 0 : 255;
                line[x + 1] = 0;
                line[x + 2] = bgr ? 255 : 0;
                line[x + 3] = 255;
            }
        }
    }
    frame.unmap();
    return frame;
}

struct FormatCase {
    const char* name;
    QVideoFrameFormat::PixelFormat format;
    QColor expected;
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

    const QVideoFrame frame = solidFrame(GetParam().format, QSize(100, 200));
    ASSERT_TRUE(frame.isValid());
    item->videoSink()->setVideoFrame(frame);
    EXPECT_EQ(item->frameSize(), QSize(100, 200));
    EXPECT_EQ(item->contentRect(), QRectF(75, 0, 150, 300));

    const QImage shot = harness.view.grabWindow();
    const QColor inside = shot.pixelColor(150, 150);
    EXPECT_NEAR(inside.red(), GetParam().expected.red(), 8) << GetParam().name;
    EXPECT_NEAR(inside.green(), GetParam().expected.green(), 8) << GetParam().name;
    EXPECT_NEAR(inside.blue(), GetParam().expected.blue(), 8) << GetParam().name;
    EXPECT_EQ(shot.pixelColor(70, 150), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(230, 150), QColor(Qt::blue));

    // An empty frame takes the picture away.
    item->videoSink()->setVideoFrame(QVideoFrame());
    EXPECT_EQ(harness.view.grabWindow().pixelColor(150, 150), QColor(Qt::blue));
    EXPECT_TRUE(item->contentRect().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoFrameItemFormats,
    ::testing::Values(FormatCase{ "BGRx, as the preview sends", QVideoFrameFormat::Format_BGRX8888, Qt::red },
        FormatCase{ "RGBx", QVideoFrameFormat::Format_RGBX8888, Qt::red },
        FormatCase{ "BGRA", QVideoFrameFormat::Format_BGRA8888, Qt::red },
        FormatCase{ "I420, converted", QVideoFrameFormat::Format_YUV420P, QColor(130, 130, 130) }),
    [](const auto& info) { return std::string(info.param.name).substr(0, 4); });

TEST(VideoFrameItemFit, CentresTheFrameAsLargeAsFits)
{
    EXPECT_EQ(VideoFrameItem::fittedRect(QSizeF(100, 200), QRectF(0, 0, 300, 300)), QRectF(75, 0, 150, 300));
    EXPECT_EQ(VideoFrameItem::fittedRect(QSizeF(400, 200), QRectF(10, 10, 200, 400)), QRectF(10, 160, 200, 100));
    EXPECT_EQ(VideoFrameItem::fittedRect(QSizeF(0, 0), QRectF(0, 0, 50, 50)), QRectF(0, 0, 50, 50));
}

TEST(VideoFrameItemGeometry, DrawnRectanglesEndOnWholePixels)
{
    // A 820x1774 frame in a 410x888 picture, as the live screen gets at scale 2.
    EXPECT_EQ(VideoFrameItem::snappedToPixels(VideoFrameItem::fittedRect(QSizeF(820, 1774), QRectF(0, 0, 410, 888))),
        QRectF(0, 1, 410, 887));
    EXPECT_EQ(VideoFrameItem::snappedToPixels(QRectF(73.769, 0.35, 262.462, 567.29)), QRectF(74, 0, 262, 568));
    EXPECT_EQ(VideoFrameItem::snappedToPixels(QRectF(10, 160, 200, 100)), QRectF(10, 160, 200, 100));
}

} // namespace
