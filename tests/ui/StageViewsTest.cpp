/*
 * Runs LiveScreen, RecordControls and EmptyStage against a real capture manager and recording
 * engine, fed by a synthetic phone. The fixture waits for the device, hands the manager to the
 * engine, then loads QML that binds the views to both. Tests start mirroring or click the record
 * button, wait for the capture or engine to change state, and compare the views' sizes, texts and
 * border with it. Teardown stops recording before mirroring.
 */
#include "ViewHarness.h"
#include "capture/CaptureManager.h"
#include "capture/gst/GstCaptureLayer.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingEnvironment.h"
#include "support/TemporaryHome.h"
#include "support/TestSupport.h"
#include "ui/ViewText.h"

#include <QColor>
#include <QSettings>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::test;

namespace {

// The stage views over a real capture manager mirroring a synthetic phone and a real engine
// recording it into a temporary home.
class StageViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text gives the device its name and picture size, which the tests expect again as
        // "Mirroring Test Phone" and a frame of 1170 by 2532.
        capture = std::make_unique<capture::CaptureManager>(
            std::make_shared<capture::gst::GstCaptureLayer>(QStringLiteral("Test Phone=1170x2532@30")));
        ASSERT_TRUE(waitUntil([&] { return capture->hasSelectedDevice(); }));
        // Settings go to a file in the temporary home, so a run neither reads nor changes the
        // user's own.
        engine = std::make_unique<recording::RecordingEngine>(
            std::make_shared<recording::RecordingEnvironment>(core::systemClock(),
                std::make_unique<QSettings>(home.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)));
        engine->setCaptureManager(capture.get());

        // The bindings say parent.capture and parent.recorder because the bare name would mean the
        // view's own property and bind it to itself. LiveScreen gets 600 by 400 of the 560 high
        // Item, which is where the sizes and centres expected below come from.
        ASSERT_TRUE(harness.load(R"(
            import QtQuick
            import PixmothMirror
            Item {
                width: 600; height: 560
                required property CaptureManager capture
                required property RecordingEngine recorder
                LiveScreen {
                    objectName: "liveScreen"
                    width: 600; height: 400
                    capture: parent.capture
                    recording: parent.recorder.state !== RecordingEngine.Phase.idle
                }
                RecordControls {
                    objectName: "controls"
                    y: 420
                    recorder: parent.recorder
                }
                EmptyStage {
                    objectName: "emptyStage"
                    visible: false
                    capture: parent.capture
                }
            })",
            { { QStringLiteral("capture"), QVariant::fromValue(capture.get()) },
                { QStringLiteral("recorder"), QVariant::fromValue(engine.get()) } }));
        picture = harness.find("liveScreenPicture");
        border = harness.find("liveScreenBorder");
        ASSERT_TRUE(picture && border);
    }

    // The engine records from the capture manager, so it is stopped and back at idle before
    // mirroring ends. Both stops finish later than the call, hence the waits, and the null checks
    // cover a SetUp that failed halfway.
    void TearDown() override
    {
        if (engine && engine->phase() != recording::RecordingEngine::Phase::idle) {
            engine->stop();
            waitUntil([&] { return engine->phase() == recording::RecordingEngine::Phase::idle; });
        }
        if (capture && capture->isRunning()) {
            capture->stopMirroring();
            waitUntil([&] { return !capture->isRunning(); });
        }
    }

    QString text(const char* name) const { return harness.find(name)->property("text").toString(); }
    // A Rectangle's border is an object of its own, holding the width and colour that the tests
    // read.
    QObject* pen() const { return border->property("border").value<QObject*>(); }
    void clickRecord() { harness.click(harness.centreOf(harness.find("recordButton"))); }

    TemporaryHome home;
    std::unique_ptr<capture::CaptureManager> capture;
    std::unique_ptr<recording::RecordingEngine> engine;
    // Declared after capture and engine and so destroyed before them: the views must not outlive
    // the objects they are bound to.
    ViewHarness harness;
    QQuickItem* picture = nullptr;
    QQuickItem* border = nullptr;
};

TEST_F(StageViewsTest, LiveScreenTakesThePhoneShapeOnceItsSizeIsKnown)
{
    // Whole pixels of the fit (184.62 by 400).
    EXPECT_EQ(picture->width(), 184);
    EXPECT_EQ(picture->height(), 400);
    // Goes with the unrounded width of 184.62.
    EXPECT_NEAR(border->property("radius").toDouble(), 24, 0.01);

    capture->startMirroring(capture->selectedDevice());
    // The frame size is known only some time after mirroring starts.
    ASSERT_TRUE(waitUntil([&] { return capture->frameSize() == QSizeF(1170, 2532); }));
    EXPECT_EQ(picture->width(), 184); // 184.83
    EXPECT_EQ(picture->height(), 400);
    // 400 * 1170 / 2532 is 184.83, so the picture stays 184 wide while the radius grows: 24 *
    // 184.83 / 184.62 is 24.03. Taken from the whole-pixel width, it would not have changed.
    EXPECT_NEAR(border->property("radius").toDouble(), 24.03, 0.01);
    // Centred in the space offered.
    EXPECT_NEAR(picture->x() + picture->width() / 2, 300, 0.5);
    // 200 is the middle of LiveScreen's 400, not of the whole Item. Half a pixel of slack allows
    // for whole-pixel placement.
    EXPECT_NEAR(picture->y() + picture->height() / 2, 200, 0.5);
}

TEST_F(StageViewsTest, EmptyStageShowsTheCaptureStatus)
{
    // Compared with the manager's own message, so the check holds whatever the status is before
    // mirroring.
    EXPECT_EQ(text("statusText"), capture->statusMessage());
    // For every kind of phone: Android phones need USB debugging allowed.
    EXPECT_EQ(text("connectText"), QStringLiteral("Connect your phone or tablet"));
    EXPECT_EQ(text("unlockStep"), QStringLiteral("Unlock it and allow USB debugging"));
    capture->startMirroring(capture->selectedDevice());
    ASSERT_TRUE(waitUntil([&] { return capture->isRunning(); }));
    EXPECT_EQ(text("statusText"), QStringLiteral("Mirroring Test Phone"));
}

TEST_F(StageViewsTest, RecordingFromTheButtonTurnsTheBorderRedAndBack)
{
    capture->startMirroring(capture->selectedDevice());
    ASSERT_TRUE(waitUntil([&] { return capture->isRunning(); }));
    EXPECT_EQ(text("captionText"), QString::fromUtf8("Record  Ctrl+R"));
    EXPECT_EQ(pen()->property("width").toDouble(), 1);

    clickRecord();
    // Checked without waiting: the click itself must put the engine into its recording phase.
    ASSERT_EQ(engine->phase(), recording::RecordingEngine::Phase::recording);
    // The expected caption is built from the engine's current file size, with no wait between
    // reading the label and the size, as the file keeps growing.
    EXPECT_EQ(text("captionText"),
        ui::ViewText().recordCaption(recording::RecordingEngine::Phase::recording, engine->fileSize()));
    // Width and colour must hold at the same moment, and are waited for since the border need not
    // change at once with the phase.
    ASSERT_TRUE(waitUntil([&] {
        return pen()->property("width").toDouble() == 3
            && pen()->property("color").value<QColor>() == QColor(255, 69, 58);
    }));
    // Records at least half a second, which the finished duration is held against below.
    ASSERT_TRUE(waitUntil([&] { return engine->duration() >= 0.5; }));
    EXPECT_EQ(text("elapsedText"), ui::ViewText().elapsedText(engine->duration()));
    EXPECT_EQ(text("captionText"),
        ui::ViewText().recordCaption(recording::RecordingEngine::Phase::recording, engine->fileSize()));

    // The same button stops the recording. The engine returns to idle later than the click, so up
    // to 20 seconds are allowed.
    clickRecord();
    ASSERT_TRUE(waitUntil(
        [&] { return engine->phase() == recording::RecordingEngine::Phase::idle; }, std::chrono::seconds(20)));
    EXPECT_TRUE(engine->lastFinishedURL().isValid());
    // The engine keeps the finished duration while the label goes back to 0:00, so the label
    // cannot simply show the duration when idle.
    EXPECT_GE(engine->duration(), 0.5);
    EXPECT_EQ(text("elapsedText"), QStringLiteral("0:00"));
    EXPECT_EQ(text("captionText"), QString::fromUtf8("Record  Ctrl+R"));
    ASSERT_TRUE(waitUntil([&] { return pen()->property("width").toDouble() == 1; }));
}

} // namespace
