/*
 * Runs the gallery program as a separate process for each test and compares single pixels of the
 * picture it writes with the expected palette. The program gets the picture's path and leaves a
 * JSON file beside it that maps probe names to pixel positions. SetUp loads both and expectColour
 * reads them, so the tests name places instead of holding coordinates.
 */
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// The gallery drawn by the real renderer in an X window, its pixels checked at chosen points.
class GalleryScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here, like a failed ASSERT further down, keeps the test body from running, so no
        // test looks at an empty picture.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (the suite runs under xvfb-run)";
        const QString artifacts = qEnvironmentVariable("PIXMOTH_TEST_ARTIFACTS");
        // The scratch folder is removed with the fixture; a folder named by the variable keeps the
        // picture after the run.
        const QString folder = artifacts.isEmpty() ? scratch.path() : artifacts;
        QDir().mkpath(folder);
        path = QDir(folder).filePath(QStringLiteral("ui-gallery.png"));

        QProcess gallery;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        gallery.setProcessEnvironment(environment);
        gallery.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        gallery.start(QStringLiteral(PIXMOTH_GALLERY_BINARY), { path });
        ASSERT_TRUE(gallery.waitForFinished(60'000));
        ASSERT_EQ(gallery.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(gallery.exitCode(), 0);

        ASSERT_TRUE(shot.load(path));
        QFile probeFile(path + QStringLiteral(".json"));
        ASSERT_TRUE(probeFile.open(QIODevice::ReadOnly));
        probes = QJsonDocument::fromJson(probeFile.readAll()).object();
    }

    void expectColour(const char* probe, QColor expected, int tolerance = 2) const
    {
        SCOPED_TRACE(probe);
        const QJsonArray at = probes.value(QString::fromLatin1(probe)).toArray();
        // An unknown name gives an empty array, which stops here before at[0] is read. Only this
        // call ends; the test goes on to its next probe.
        ASSERT_EQ(at.size(), 2) << "no such probe";
        const QColor seen = shot.pixelColor(int(at[0].toDouble()), int(at[1].toDouble()));
        EXPECT_NEAR(seen.red(), expected.red(), tolerance);
        EXPECT_NEAR(seen.green(), expected.green(), tolerance);
        EXPECT_NEAR(seen.blue(), expected.blue(), tolerance);
    }

    QTemporaryDir scratch;
    QString path;
    QImage shot;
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

TEST_F(GalleryScreenshotTest, PaletteColoursAppearWhereTheViewsDrawThem)
{
    expectColour("windowBackground", QColor(10, 10, 10), 0);
    expectColour("toastFill", QColor(22, 22, 22), 1);
    expectColour("recordDot", QColor(255, 69, 58));
    expectColour("capsuleFill", over(0.62, 10, qRound(0.14 * 255)));
    expectColour("rowHover", over(0.05, 17));
    expectColour("markWing", QColor(255, 255, 255));
    expectColour("markNotch", QColor(10, 10, 10), 0);
}

TEST_F(GalleryScreenshotTest, StageViewsShowTheirColours)
{
    if (!probes.contains(QStringLiteral("liveBorder")))
        GTEST_SKIP() << "no mirroring device in this build";
    expectColour("liveBorder", QColor(255, 69, 58));
    expectColour("deviceTile", QColor(22, 22, 22), 1);
}

} // namespace
