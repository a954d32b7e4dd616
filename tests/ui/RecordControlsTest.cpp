/*
 * Puts the record capsule into a small QML scene with plain values, moves and clicks the pointer
 * over it, and checks its texts, sizes, colours and the number of actions it fires. The fixture's
 * load() has to run first, since the accessors reach through the harness and button it sets. The
 * capsule follows the root item's properties, so a test can change the phase after loading. The
 * last test does without the capsule and checks the texts made from phases named in QML.
 */
#include "ViewHarness.h"
#include "capture/CaptureManager.h"
#include "recording/RecordingEngine.h"
#include "support/TestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::test;
using Phase = recording::RecordingEngine::Phase;

namespace {

// The capsule with plain values, counting the button's actions.
class RecordControlsTest : public ::testing::Test {
protected:
    // Each call builds a new harness, which resets the action count to 0 and invalidates items
    // found in the previous one; button is therefore looked up again at the end.
    void load(Phase phase, double duration, qint64 fileSize)
    {
        harness = std::make_unique<ViewHarness>();
        // The root's required properties must come with the load. The capsule binds to
        // parent.duration and parent.fileSize because the bare names would mean its own properties
        // and bind them to themselves.
        ASSERT_TRUE(harness->load(R"(
            import QtQuick
            import PixmothMirror
            Item {
                width: 260; height: 90
                property int actions: 0
                required property int phase
                required property double duration
                required property double fileSize
                RecordCapsule {
                    objectName: "capsule"
                    x: 10; y: 10
                    state: phase
                    duration: parent.duration
                    fileSize: parent.fileSize
                    action: () => parent.actions++
                }
            })",
            { { QStringLiteral("phase"), int(phase) }, { QStringLiteral("duration"), duration },
                { QStringLiteral("fileSize"), double(fileSize) } }));
        button = harness->find("recordButton");
        ASSERT_TRUE(button);
    }

    QString text(const char* name) const { return harness->find(name)->property("text").toString(); }
    int actions() const { return harness->root->property("actions").toInt(); }
    QQuickItem* core() const { return harness->find("recordButtonCore"); }

    std::unique_ptr<ViewHarness> harness;
    QQuickItem* button = nullptr;
};

// Rows differ in what the phase lets through. Each is loaded with 65.2 seconds, shown as 1:05 but
// as 0:00 when idle. The size appears only while recording and above zero, in decimal units:
// 1,234,567 bytes make 1.2 MB. While finishing, the caption changes, the core keeps its side of 18
// and a click fires nothing.
TEST_F(RecordControlsTest, FollowsTheStateTable)
{
    struct Case {
        Phase phase;
        qint64 fileSize;
        const char* elapsed;
        const char* caption;
        const char* tooltip;
        int actionsAfterClick;
        double coreSide;
    };
    const Case cases[] = {
        { Phase::idle, 0, "0:00", "Record  Ctrl+R", "Start recording (Ctrl+R)", 1, 30 },
        { Phase::recording, 0, "1:05", "Recording", "Stop recording (Ctrl+R)", 1, 18 },
        { Phase::recording, 1'234'567, "1:05", "1.2 MB", "Stop recording (Ctrl+R)", 1, 18 },
        { Phase::finishing, 1'234'567, "1:05", "Saving…", "Stop recording (Ctrl+R)", 0, 18 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        load(c.phase, 65.2, c.fileSize);
        EXPECT_EQ(text("elapsedText"), QString::fromUtf8(c.elapsed));
        EXPECT_EQ(text("captionText"), QString::fromUtf8(c.caption));
        QObject* tip = harness->findObject("recordButtonToolTip");
        EXPECT_EQ(tip->property("text").toString(), QString::fromUtf8(c.tooltip));

        harness->hover(harness->centreOf(button));
        // Waited for, since the tooltip need not be open the moment the pointer arrives.
        EXPECT_TRUE(waitUntil([&] { return tip->property("opened").toBool(); }));
        harness->click(harness->centreOf(button));
        EXPECT_EQ(actions(), c.actionsAfterClick);
        // Polls until the core is within 0.02 of its side, as its width may still be moving.
        EXPECT_TRUE(waitUntil([&] { return qAbs(core()->width() - c.coreSide) < 0.02; }));
    }
}

TEST_F(RecordControlsTest, OnlyTheCircleTakesClicks)
{
    load(Phase::idle, 0, 0);
    // The point 3, 3 lies within the button's bounding square but outside the circle. The second
    // click, at 22, 3, is just as close to the top edge yet hits the circle, so closeness to the
    // edge alone does not reject a click.
    const QPointF corner = button->mapToScene(QPointF(3, 3));
    harness->click(corner.toPoint());
    EXPECT_EQ(actions(), 0);
    harness->click(button->mapToScene(QPointF(22, 3)).toPoint());
    EXPECT_EQ(actions(), 1);
}

TEST_F(RecordControlsTest, HoverBrightensTheRing)
{
    load(Phase::recording, 3, 100);
    QQuickItem* ring = harness->find("recordButtonRing");
    // Reads the colour anew at each call, through the ring's grouped border property. The checks
    // follow the pointer's moves without a wait, so the change has to be immediate.
    const auto ringAlpha
        = [&] { return ring->property("border").value<QObject*>()->property("color").value<QColor>().alphaF(); };
    EXPECT_NEAR(ringAlpha(), 0.75, 0.01);
    harness->hover(harness->centreOf(button));
    EXPECT_NEAR(ringAlpha(), 0.9, 0.01);
    // Still inside the 260 by 90 scene, but away from the button.
    harness->hover(QPoint(250, 85));
    EXPECT_NEAR(ringAlpha(), 0.75, 0.01);
}

TEST_F(RecordControlsTest, DotTurnsIntoTheSquareWithASpring)
{
    load(Phase::idle, 0, 0);
    // An exact comparison: the core starts at its idle side, with no animation on loading.
    EXPECT_EQ(core()->width(), 30);
    // Changes the root's property only; the capsule's binding passes it on and sets off the
    // spring.
    harness->root->setProperty("phase", int(Phase::recording));
    // The spring overshoots below 18 before it settles.
    double smallest = 30;
    // Settling alone is not enough, because the width also passes 18 on its way down. At 18.01 the
    // smallest width so far is 18.01 too, not below 17.8, so polling goes on until the overshoot
    // has been seen and the width has come back.
    ASSERT_TRUE(waitUntil([&] {
        smallest = std::min(smallest, core()->width());
        return smallest < 17.8 && qAbs(core()->width() - 18) < 0.02;
    }));
    // Limits the overshoot to 0.8 on a way of 12, from 30 down to 18, or about 7 %.
    EXPECT_GT(smallest, 17.2);
    EXPECT_NEAR(core()->property("radius").toDouble(), 5, 0.05);
}

// Views name the engine's own phases; each name reaches the texts as that phase.
TEST(RecordingPhaseInQml, NamedPhasesReachTheTexts)
{
    // No capsule and no fixture here: the bindings work out the three lists as the scene loads,
    // and the lists are compared in the order idle, recording, finishing.
    ViewHarness harness;
    QQuickItem* root = harness.load(R"(
        import QtQuick
        import PixmothMirror
        Item {
            property var phases: [RecordingEngine.Phase.idle, RecordingEngine.Phase.recording,
                                  RecordingEngine.Phase.finishing]
            property var statusLines: phases.map(p => ViewText.statusLine(p, 65, true))
            property var captions: phases.map(p => ViewText.recordCaption(p, 0))
            property var commandTitles: phases.map(p => ViewText.recordCommandTitle(p))
        })");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->property("statusLines").toStringList(),
        (QStringList{ QStringLiteral("Mirroring"), QStringLiteral("Recording \u00b7 1:05"),
            QStringLiteral("Saving the recording\u2026") }));
    EXPECT_EQ(root->property("captions").toStringList(),
        (QStringList{ QStringLiteral("Record  Ctrl+R"), QStringLiteral("Recording"), QStringLiteral("Saving\u2026") }));
    // Only the recording phase gives the stop title. Finishing goes back to the start title,
    // unlike the button's tooltip, which still speaks of stopping then.
    EXPECT_EQ(root->property("commandTitles").toStringList(),
        (QStringList{
            QStringLiteral("Start Recording"), QStringLiteral("Stop Recording"), QStringLiteral("Start Recording") }));
}

} // namespace
