/*
 * Drives a CaptureManager over a GstCaptureLayer from end to end. A text file lists the synthetic
 * devices, and rewriting it stands for plugging in, turning or unplugging one. The fixture ties a
 * change of selection straight to mirroring, so a test edits the file and then polls the manager's
 * state until it matches. A preview sink on the manager's session, with a frame counter on it,
 * shows that pictures of the expected size arrive as well.
 */
#include "GstCaptureTestSupport.h"
#include "capture/CaptureManager.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::capture;
using namespace pixmoth::capture::gst;
using namespace pixmoth::test;

namespace {

// The manager over the real layer, with a watched file of synthetic devices. Like the window,
// it mirrors whatever becomes selected.
class GstMirroringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeDevicesFile(path, QStringLiteral("Studio iPhone=390x844@60\nStudio iPad=600x800@30\n"));
        manager = std::make_unique<CaptureManager>(std::make_shared<GstCaptureLayer>(QStringLiteral("@") + path));
        // Connected before the wait below: the selection can change while the devices are coming
        // in, and a change missed here would leave nothing mirrored.
        QObject::connect(manager.get(), &CaptureManager::selectedDeviceChanged, manager.get(),
            &CaptureManager::mirrorSelectedDevice);
        ASSERT_TRUE(waitUntil([&] { return manager->devices().size() == 2; }));
        manager->session()->attachPreview(&sink);
    }

    void TearDown() override
    {
        // SetUp can fail before there is a manager. The sink is detached while the session still
        // exists, and the manager goes before the sink and folder it uses.
        if (manager)
            manager->session()->detachPreview(&sink);
        manager.reset();
    }

    bool mirroring(const QString& name, QSizeF size, qint64 rate)
    {
        // All four must hold in the same poll. The message alone proves little, as it stays the
        // same after mirroring stops.
        return waitUntil([&] {
            return manager->isRunning() && manager->statusMessage() == QStringLiteral("Mirroring ") + name
                && manager->frameSize() == size && manager->refreshRate() == rate;
        });
    }

    QTemporaryDir dir;
    // Needs `dir` to be built already, just as `frames` needs `sink`, so the order of these
    // members matters.
    QString path = dir.filePath(QStringLiteral("devices.txt"));
    PreviewSink sink;
    FrameCounter frames{ sink };
    std::unique_ptr<CaptureManager> manager;
};

TEST_F(GstMirroringTest, MirrorsTheSelectedDeviceAtItsSizeAndRate)
{
    EXPECT_TRUE(mirroring(QStringLiteral("Studio iPhone"), QSizeF(390, 844), 60));
    EXPECT_TRUE(manager->movieOutput());
    EXPECT_TRUE(frames.waitForFrames(QSize(390, 844)));

    manager->stopMirroring();
    ASSERT_TRUE(waitUntil([&] { return !manager->isRunning(); }));
    EXPECT_EQ(manager->frameSize(), QSizeF(0, 0));
    EXPECT_EQ(manager->refreshRate(), 0);
    EXPECT_FALSE(manager->movieOutput());
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Mirroring Studio iPhone"));
}

TEST_F(GstMirroringTest, FollowsTheWatchedFileAsDevicesTurnLeaveAndReturn)
{
    ASSERT_TRUE(mirroring(QStringLiteral("Studio iPhone"), QSizeF(390, 844), 60));

    // The phone turns sideways.
    writeDevicesFile(path, QStringLiteral("Studio iPhone=844x390@60\nStudio iPad=600x800@30\n"));
    EXPECT_TRUE(waitUntil([&] { return manager->frameSize() == QSizeF(844, 390); }));
    EXPECT_TRUE(manager->isRunning());
    EXPECT_TRUE(frames.waitForFrames(QSize(844, 390)));

    // Unplugged: the next device is selected and mirrored.
    writeDevicesFile(path, QStringLiteral("Studio iPad=600x800@30\n"));
    EXPECT_TRUE(mirroring(QStringLiteral("Studio iPad"), QSizeF(600, 800), 30));
    EXPECT_TRUE(frames.waitForFrames(QSize(600, 800)));

    // Nothing left: mirroring stops.
    writeDevicesFile(path, QString());
    ASSERT_TRUE(waitUntil([&] { return !manager->isRunning() && manager->devices().empty(); }));
    EXPECT_FALSE(manager->selectedDevice());
    EXPECT_EQ(manager->frameSize(), QSizeF(0, 0));
    EXPECT_EQ(manager->refreshRate(), 0);

    // Plugged in again.
    writeDevicesFile(path, QStringLiteral("Studio iPhone=390x844@60\n"));
    EXPECT_TRUE(mirroring(QStringLiteral("Studio iPhone"), QSizeF(390, 844), 60));
    EXPECT_TRUE(frames.waitForFrames(QSize(390, 844)));
}

} // namespace
