#include "ShotProgram.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// What the X server showed of a live screen, with where its picture lay (device pixels).
struct Shot {
    QImage image;
    QRectF picture;
    double radius = 0;
    double border = 0;
    bool nativeActive = false;
    bool sceneFrame = false;
    QRectF cover;
};

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// How far a pixel's centre lies outside the rounded rectangle (negative: inside).
double outsideBy(QPointF p, QRectF rect, double radius)
{
    const double dx = std::max({ rect.left() + radius - p.x(), p.x() - (rect.right() - radius), 0.0 });
    const double dy = std::max({ rect.top() + radius - p.y(), p.y() - (rect.bottom() - radius), 0.0 });
    if (dx > 0 && dy > 0)
        return std::hypot(dx, dy) - radius;
    return std::max({ rect.left() - p.x(), p.x() - rect.right(), rect.top() - p.y(), p.y() - rect.bottom() });
}

QRectF rectOf(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    return a.size() == 4 ? QRectF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()) : QRectF();
}

// The live picture drawn by ximagesink in a child window of its own, read back from the X server
// beside the same live screen drawn by the scene, at a scale factor.
class NativePictureScreenshotTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (the suite runs under xvfb-run)";
        gst_init(nullptr, nullptr);
        GstElementFactory* factory = gst_element_factory_find("ximagesink");
        if (factory)
            gst_object_unref(factory);
        else
            GTEST_SKIP() << "needs GStreamer's ximagesink (gstreamer1.0-x)";
        const QString artifacts = qEnvironmentVariable("PIXMOTH_TEST_ARTIFACTS");
        folder = artifacts.isEmpty() ? scratch.path() : artifacts;
        QDir().mkpath(folder);
    }

    Shot take(const char* sink, bool recording, const char* cover)
    {
        const QString path = QDir(folder).filePath(
            QStringLiteral("native-picture-%1-%2-%3-scale%4.png")
                .arg(QString::fromLatin1(sink), recording ? QStringLiteral("recording") : QStringLiteral("idle"),
                    QString::fromLatin1(cover))
                .arg(GetParam()));
        Shot shot;
        EXPECT_EQ(pixmoth::test::runShotProgram(QStringLiteral(PIXMOTH_PICTURE_SHOT_BINARY),
                      { path, QString::fromLatin1(sink), recording ? QStringLiteral("1") : QStringLiteral("0"),
                          QString::fromLatin1(cover) },
                      GetParam()),
            0)
            << sink << " " << cover;
        EXPECT_TRUE(shot.image.load(path)) << path.toStdString();
        QFile factsFile(path + QStringLiteral(".json"));
        EXPECT_TRUE(factsFile.open(QIODevice::ReadOnly));
        const QJsonObject facts = QJsonDocument::fromJson(factsFile.readAll()).object();
        shot.picture = rectOf(facts.value(QStringLiteral("picture")));
        shot.radius = facts.value(QStringLiteral("cornerRadius")).toDouble();
        shot.border = facts.value(QStringLiteral("borderWidth")).toDouble();
        shot.nativeActive = facts.value(QStringLiteral("nativeActive")).toBool();
        shot.sceneFrame = facts.value(QStringLiteral("sceneFrame")).toBool();
        shot.cover = rectOf(facts.value(QStringLiteral("cover")));
        shot.image = shot.image.convertToFormat(QImage::Format_RGB32);
        return shot;
    }

    // Pixels around the picture where the two shots differ by more than `tolerance`: outside the
    // picture, and inside it where the corners' band covers it, leaving the band's antialiased edge
    // (a logical pixel wide) aside.
    // The border is left to borderPixels: it lies over the picture in one, over black in the other.
    int differencesAroundThePicture(const Shot& a, const Shot& b, int tolerance, const char* name) const
    {
        QImage marked = a.image.copy();
        int differences = 0;
        for (int y = 0; y < std::min(a.image.height(), b.image.height()); ++y) {
            for (int x = 0; x < std::min(a.image.width(), b.image.width()); ++x) {
                const QPointF centre(x + 0.5, y + 0.5);
                const bool inPicture = a.picture.contains(centre);
                if (inPicture && outsideBy(centre, a.picture, a.radius) <= GetParam() + 0.5)
                    continue;
                if (near(a.image.pixel(x, y), b.image.pixel(x, y), tolerance))
                    continue;
                if (differences < 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << a.image.pixel(x, y) << " against "
                                  << b.image.pixel(x, y) << std::dec;
                marked.setPixel(x, y, qRgb(255, 0, 255));
                ++differences;
            }
        }
        if (differences > 0)
            marked.save(QDir(folder).filePath(QStringLiteral("native-picture-%1-differences-scale%2.png")
                                                  .arg(QString::fromLatin1(name))
                                                  .arg(GetParam())));
        return differences;
    }

    // The pixels of the border along the picture's straight edges, away from the corners.
    static std::vector<QPoint> borderPixels(const Shot& shot)
    {
        std::vector<QPoint> pixels;
        const QRect p = shot.picture.toRect();
        const int width = int(std::lround(shot.border));
        const int corner = int(std::ceil(shot.radius)) + 2;
        for (int i = 0; i < width; ++i) {
            for (int x = p.left() + corner; x < p.right() - corner; x += 3) {
                pixels.emplace_back(x, p.top() + i);
                pixels.emplace_back(x, p.bottom() - i);
            }
            for (int y = p.top() + corner; y < p.bottom() - corner; y += 3) {
                pixels.emplace_back(p.left() + i, y);
                pixels.emplace_back(p.right() - i, y);
            }
        }
        return pixels;
    }

    // The stamp's first row (white, black, white, ...) where the picture shows it.
    static void expectSyncRow(const Shot& shot)
    {
        const double scale = shot.picture.width() / 1170.0;
        for (int block = 0; block < 8; ++block) {
            const QPointF source(72 + 36 * block + 18, 144 + 18);
            const QPoint at = (shot.picture.topLeft() + source * scale).toPoint();
            const int grey = qGray(shot.image.pixel(at));
            SCOPED_TRACE("block " + std::to_string(block));
            if (block % 2 == 0)
                EXPECT_GT(grey, 180);
            else
                EXPECT_LT(grey, 70);
        }
    }

    QTemporaryDir scratch;
    QString folder;
};

TEST_P(NativePictureScreenshotTest, ThePictureIsDrawnInItsOwnWindowWithTheScenesLookAroundIt)
{
    const Shot scene = take("scene", false, "none");
    const Shot native = take("ximagesink", false, "none");
    ASSERT_FALSE(scene.nativeActive);
    ASSERT_TRUE(native.nativeActive) << "the picture's own window did not take over";
    EXPECT_FALSE(native.sceneFrame) << "the scene draws the picture as well";
    ASSERT_EQ(native.picture, scene.picture);
    ASSERT_GT(native.radius, 2);

    // Nothing of the picture's window shows beyond the picture or over its rounded corners.
    EXPECT_EQ(differencesAroundThePicture(native, scene, 4, "idle"), 0);
    // Its border lies over black where the scene's lies over the picture's edge: 10 % white, and
    // no bright line along any edge.
    const QRgb border = qRgb(26, 26, 26);
    int wrong = 0;
    for (const QPoint& p : borderPixels(native))
        wrong += near(native.image.pixel(p), border, 4) ? 0 : 1;
    EXPECT_EQ(wrong, 0) << "border pixels unlike 10 % white over black";
    // The picture itself, scaled to the drawn size, in place.
    expectSyncRow(scene);
    expectSyncRow(native);
}

TEST_P(NativePictureScreenshotTest, TheRecordingBorderStaysWholeAroundThePicture)
{
    const Shot scene = take("scene", true, "none");
    const Shot native = take("ximagesink", true, "none");
    ASSERT_TRUE(native.nativeActive);
    ASSERT_NEAR(native.border, 3 * GetParam(), 0.01);
    int wrong = 0;
    for (const QPoint& p : borderPixels(native))
        wrong
            += near(native.image.pixel(p), scene.image.pixel(p), 4) && near(native.image.pixel(p), qRgb(255, 69, 58), 8)
            ? 0
            : 1;
    EXPECT_EQ(wrong, 0) << "the picture's window covers part of the red border";
    EXPECT_EQ(differencesAroundThePicture(native, scene, 4, "recording"), 0);
}

TEST_P(NativePictureScreenshotTest, TheSceneDrawsThePictureWhileSomethingCoversItOrItFades)
{
    struct Case {
        const char* cover;
        QRgb colour; // at the cover's centre; 0: nothing to look for
    };
    for (const Case& c :
        { Case{ "popup", qRgb(44, 44, 46) }, Case{ "item", qRgb(0x30, 0x50, 0xa0) }, Case{ "faded", 0 } }) {
        SCOPED_TRACE(c.cover);
        const Shot shot = take("ximagesink", false, c.cover);
        EXPECT_FALSE(shot.nativeActive);
        EXPECT_TRUE(shot.sceneFrame) << "the scene shows no picture";
        if (c.colour != 0) {
            ASSERT_FALSE(shot.cover.isEmpty());
            EXPECT_TRUE(near(shot.image.pixel(shot.cover.center().toPoint()), c.colour, 4))
                << std::hex << shot.image.pixel(shot.cover.center().toPoint());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, NativePictureScreenshotTest, ::testing::Values(1, 2),
    [](const ::testing::TestParamInfo<int>& info) { return "x" + std::to_string(info.param); });

} // namespace
