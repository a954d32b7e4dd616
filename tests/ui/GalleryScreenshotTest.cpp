#include "ShotProgram.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace {

// The gallery drawn by the real renderer in an X window, read back from the screen at a scale
// factor, its pixels checked at chosen points.
class GalleryScreenshotTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (the suite runs under xvfb-run)";
        const QString artifacts = qEnvironmentVariable("PIXMOTH_TEST_ARTIFACTS");
        const QString folder = artifacts.isEmpty() ? scratch.path() : artifacts;
        QDir().mkpath(folder);
        path = QDir(folder).filePath(QStringLiteral("ui-gallery-scale%1.png").arg(GetParam()));

        ASSERT_EQ(pixmoth::test::runShotProgram(QStringLiteral(PIXMOTH_GALLERY_BINARY), { path }, GetParam()), 0);

        ASSERT_TRUE(shot.load(path));
        live.load(path + QStringLiteral(".live.png"));
        QFile probeFile(path + QStringLiteral(".json"));
        ASSERT_TRUE(probeFile.open(QIODevice::ReadOnly));
        probes = QJsonDocument::fromJson(probeFile.readAll()).object();
    }

    // The pixel at a probe's position: in the scene, or in the live screen's picture.
    QColor colourAt(const char* probe, bool onLiveScreen = false) const
    {
        const QJsonArray at = probes.value(QString::fromLatin1(probe)).toArray();
        if (at.size() != 2) {
            ADD_FAILURE() << "no probe " << probe;
            return {};
        }
        const double scale = GetParam();
        const QImage& image = onLiveScreen ? live : shot;
        return image.pixelColor(int(at[0].toDouble() * scale), int(at[1].toDouble() * scale));
    }

    void expectColour(const char* probe, QColor expected, int tolerance = 2) const
    {
        SCOPED_TRACE(probe);
        const QColor seen = colourAt(probe);
        EXPECT_NEAR(seen.red(), expected.red(), tolerance);
        EXPECT_NEAR(seen.green(), expected.green(), tolerance);
        EXPECT_NEAR(seen.blue(), expected.blue(), tolerance);
    }

    QTemporaryDir scratch;
    QString path;
    QImage shot;
    // The idle live screen as the screen shows it, when there is a mirroring device.
    QImage live;
    QJsonObject probes;
};

// White at an opacity over an opaque grey.
QColor over(double alpha, int grey, int colour = 255)
{
    // White at 0.05 over grey 17 gives 12.75 + 16.15 = 28.9, so 29. Colour 36 at 0.62 over grey 10
    // gives 22.32 + 3.8 = 26.12, so 26.
    const int v = qRound(alpha * colour + (1 - alpha) * grey);
    return QColor(v, v, v);
}

TEST_P(GalleryScreenshotTest, PaletteColoursAppearWhereTheViewsDrawThem)
{
    expectColour("windowBackground", QColor(10, 10, 10), 0);
    expectColour("toastFill", QColor(22, 22, 22), 1);
    expectColour("recordDot", QColor(255, 69, 58));
    expectColour("capsuleFill", over(0.62, 10, qRound(0.14 * 255)));
    expectColour("rowHover", over(0.05, 17));
    expectColour("markWing", QColor(255, 255, 255));
    expectColour("markNotch", QColor(10, 10, 10), 0);
}

TEST_P(GalleryScreenshotTest, StageViewsShowTheirColours)
{
    if (!probes.contains(QStringLiteral("liveBorder")))
        GTEST_SKIP() << "no mirroring device in this build";
    expectColour("liveBorder", QColor(255, 69, 58));
    expectColour("deviceTile", QColor(22, 22, 22), 1);
}

TEST_P(GalleryScreenshotTest, TheBorderLiesEvenlyOverTheLivePicturesEdges)
{
    if (!probes.contains(QStringLiteral("pictureTopEdge")))
        GTEST_SKIP() << "no mirroring device in this build";
    ASSERT_EQ(live.width(), qRound(probes.value(QStringLiteral("liveWidth")).toDouble() * GetParam()));
    // The border (white at 0.1) over the picture's dark top and bottom: the same in both halves
    // of its row at every scale, never blended into itself frame after frame into a bright line.
    for (const auto& [outer, inner] : { std::pair{ "pictureTopEdge", "pictureTopEdgeInner" },
             std::pair{ "pictureBottomEdge", "pictureBottomEdgeInner" } }) {
        SCOPED_TRACE(outer);
        const QColor edge = colourAt(outer, true);
        const QColor inside = colourAt(inner, true);
        EXPECT_LT(edge.lightness(), 120);
        EXPECT_NEAR(edge.red(), inside.red(), 4);
        EXPECT_NEAR(edge.green(), inside.green(), 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, GalleryScreenshotTest, ::testing::Values(1, 2),
    [](const ::testing::TestParamInfo<int>& info) { return "x" + std::to_string(info.param); });

} // namespace
