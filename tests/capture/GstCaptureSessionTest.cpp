#include "GstCaptureTestSupport.h"
#include "capture/gst/GstCaptureDevice.h"
#include "capture/gst/SyntheticDeviceList.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::capture;
using namespace pixmoth::capture::gst;
using namespace pixmoth::test;

namespace {

// A device whose source element cannot open anything, like a camera that is busy or gone.
class UnopenableDevice final : public GstCaptureDevice {
public:
    UnopenableDevice()
        : GstCaptureDevice(QStringLiteral("test:unopenable"), QStringLiteral("Unopenable"), QStringLiteral("Test"))
    {
    }

    std::unique_ptr<GstCaptureSource> createSource(QString& error) override
    {
        GstElement* element = gst_element_factory_make("v4l2src", nullptr);
        if (element)
            g_object_set(element, "device", "/dev/pixmoth-no-such-device", nullptr);
        GstElement* bin = GstCaptureSource::buildBin(element, GstCaptureSource::Conversion::convert, error);
        return bin ? std::make_unique<GstCaptureSource>(bin) : nullptr;
    }

protected:
    ActiveFormat offeredFormat() const override { return {}; }
};

class GstCaptureSessionTest : public ::testing::Test {
protected:
    void makeLayer(const QString& demoDevices)
    {
        layer = std::make_shared<GstCaptureLayer>(demoDevices);
        session.reset(static_cast<GstCaptureSession*>(layer->makeSession(nullptr)));
        ASSERT_TRUE(session->isUsable());
        session->attachPreview(&sink);
    }

    void TearDown() override
    {
        if (session) {
            session->detachPreview(&sink);
            EXPECT_TRUE(runOffMainThread([&] { session->stopRunning(); }));
        }
        session.reset();
        layer.reset();
    }

    CaptureDevicePtr device(const QString& name) const
    {
        for (const auto& candidate : layer->discoverDevices(MediaType::video))
            if (candidate->localizedName() == name)
                return candidate;
        return nullptr;
    }

    // Replaces the session's input by one for `device`, as the manager does.
    CaptureDeviceInputPtr use(const CaptureDevicePtr& dev)
    {
        session->beginConfiguration();
        for (const auto& input : session->inputs())
            session->removeInput(input);
        auto result = layer->makeDeviceInput(dev);
        CaptureDeviceInputPtr input;
        if (auto* made = std::get_if<CaptureDeviceInputPtr>(&result)) {
            input = *made;
            EXPECT_TRUE(session->canAddInput(input));
            session->addInput(input);
        }
        session->commitConfiguration();
        return input;
    }

    void start()
    {
        ASSERT_TRUE(runOffMainThread([&] { session->startRunning(); }));
    }
    void stop()
    {
        ASSERT_TRUE(runOffMainThread([&] { session->stopRunning(); }));
    }

    QVideoSink sink;
    FrameCounter counter{ sink };
    std::shared_ptr<GstCaptureLayer> layer;
    std::unique_ptr<GstCaptureSession> session;
};

TEST_F(GstCaptureSessionTest, RunsASyntheticDeviceIntoThePreviewAndStopsToNull)
{
    makeLayer(QStringLiteral("Studio iPhone=390x844@30"));
    ASSERT_TRUE(use(device(QStringLiteral("Studio iPhone"))));
    EXPECT_FALSE(session->isRunning());

    start();
    EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(session->pipelineState(), GST_STATE_PLAYING);
    EXPECT_TRUE(counter.waitForFrames(QSize(390, 844), 5));

    stop();
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(session->pipelineState(), GST_STATE_NULL);
    const int framesAfterStop = counter.frames();
    QTest::qWait(100);
    EXPECT_EQ(counter.frames(), framesAfterStop);

    // The same input starts again.
    start();
    EXPECT_TRUE(session->isRunning());
    EXPECT_TRUE(counter.waitForFrames(QSize(390, 844), 5));
}

TEST_F(GstCaptureSessionTest, PortFormatAndDeviceFactsComeFromTheNegotiatedStream)
{
    makeLayer(QStringLiteral("Pad=640x480@25"));
    const auto pad = device(QStringLiteral("Pad"));
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->modelID(), QStringLiteral("Synthetic"));
    EXPECT_EQ(pad->activeVideoMinFrameDuration(), (MediaTime{ 1, 25, true }));
    ASSERT_TRUE(pad->activeFormat().formatDescription);
    EXPECT_EQ(*pad->activeFormat().formatDescription, (FormatDescription{ MediaType::video, 640, 480 }));

    QSignalSpy changes(layer.get(), &CaptureLayer::inputPortFormatDescriptionDidChange);
    const auto input = use(pad);
    ASSERT_TRUE(input);
    ASSERT_EQ(input->ports().size(), 1u);
    EXPECT_FALSE(input->ports().front()->formatDescription());
    EXPECT_EQ(input->ports().front()->input(), input.get());

    start();
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 1; }));
    const auto port = changes.front().front().value<CaptureInputPortPtr>();
    EXPECT_EQ(port, input->ports().front());
    ASSERT_TRUE(port->formatDescription());
    EXPECT_EQ(*port->formatDescription(), (FormatDescription{ MediaType::video, 640, 480 }));
}

TEST_F(GstCaptureSessionTest, SwitchesFromOneInputToAnother)
{
    makeLayer(QStringLiteral("First=320x240@30;Second=480x270@30"));
    use(device(QStringLiteral("First")));
    start();
    EXPECT_TRUE(counter.waitForFrames(QSize(320, 240)));

    // The manager reconfigures while the session still runs, then stops and starts it.
    use(device(QStringLiteral("Second")));
    EXPECT_EQ(session->inputs().size(), 1u);
    stop();
    start();
    EXPECT_TRUE(session->isRunning());
    EXPECT_TRUE(counter.waitForFrames(QSize(480, 270)));
}

TEST_F(GstCaptureSessionTest, AnInputThatCannotOpenLeavesACleanSessionForTheNextDevice)
{
    if (!gst_element_factory_find("v4l2src"))
        GTEST_SKIP() << "v4l2src is not installed";
    makeLayer(QStringLiteral("Phone=240x320@30"));
    auto unopenable = std::make_shared<UnopenableDevice>();
    ASSERT_TRUE(use(unopenable));

    StdoutCapture out;
    start();
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(session->pipelineState(), GST_STATE_NULL);
    ASSERT_TRUE(waitUntil([&] { return out.take().contains(QStringLiteral("[CaptureManager] ")); }));

    use(device(QStringLiteral("Phone")));
    start();
    EXPECT_TRUE(session->isRunning());
    EXPECT_TRUE(counter.waitForFrames(QSize(240, 320)));
}

TEST_F(GstCaptureSessionTest, ADeviceThatDisappearsMidStreamIsReportedAndTheNextDeviceWorks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devices.txt"));
    writeDevicesFile(path, QStringLiteral("Leaving=320x240@30\nStaying=240x320@30\n"));
    makeLayer(QStringLiteral("@") + path);
    use(device(QStringLiteral("Leaving")));
    start();
    ASSERT_TRUE(counter.waitForFrames(QSize(320, 240)));

    StdoutCapture out;
    QSignalSpy disconnected(layer.get(), &CaptureLayer::deviceWasDisconnected);
    writeDevicesFile(path, QStringLiteral("Staying=240x320@30\n"));
    ASSERT_TRUE(waitUntil([&] { return disconnected.count() == 1; }));
    QString printed;
    ASSERT_TRUE(waitUntil([&] {
        printed += out.take();
        return printed.contains(QStringLiteral("[CaptureManager] Capture source \"Leaving\" failed"));
    }));
    EXPECT_FALSE(device(QStringLiteral("Leaving")));

    stop();
    EXPECT_EQ(session->pipelineState(), GST_STATE_NULL);
    use(device(QStringLiteral("Staying")));
    start();
    EXPECT_TRUE(counter.waitForFrames(QSize(240, 320)));
}

TEST_F(GstCaptureSessionTest, ASizeChangeInTheWatchedFileRenegotiatesTheRunningStream)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devices.txt"));
    writeDevicesFile(path, QStringLiteral("Phone=360x640@30\n"));
    makeLayer(QStringLiteral("@") + path);
    const auto input = use(device(QStringLiteral("Phone")));
    QSignalSpy changes(layer.get(), &CaptureLayer::inputPortFormatDescriptionDidChange);
    start();
    ASSERT_TRUE(counter.waitForFrames(QSize(360, 640)));
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 1; }));

    // The phone turns sideways.
    writeDevicesFile(path, QStringLiteral("Phone=640x360@30\n"));
    EXPECT_TRUE(counter.waitForFrames(QSize(640, 360)));
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 2; }));
    EXPECT_EQ(*input->ports().front()->formatDescription(), (FormatDescription{ MediaType::video, 640, 360 }));
    EXPECT_EQ(*input->device()->activeFormat().formatDescription, (FormatDescription{ MediaType::video, 640, 360 }));
    EXPECT_TRUE(session->isRunning());
}

} // namespace
