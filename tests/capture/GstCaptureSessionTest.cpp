/*
 * Drives a capture session from device to preview and checks what happens when it starts, stops,
 * switches inputs, fails or renegotiates. A test builds a layer with makeLayer(), puts one
 * device's input into the session with use() and calls start(); frames then reach the fixture's
 * counter, where their size tells which stream is showing. Two local device classes supply sources
 * the synthetic list does not offer: one that cannot open, and one built from a pipeline
 * description. start() and stop() block on another thread while the main thread keeps handling the
 * events that the signal checks wait for.
 */
#include "GstCaptureTestSupport.h"
#include "capture/gst/GstCaptureDevice.h"
#include "capture/synthetic/SyntheticDeviceList.h"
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

    // The element stays null when v4l2src is not installed, which is why the test using this
    // device skips itself in that case.
    std::unique_ptr<GstCaptureSource> createSource(QString& error) override
    {
        GstElement* element = gst_element_factory_make("v4l2src", nullptr);
        // Setting the property only stores the path. v4l2src opens the node on its way from NULL
        // to READY, so the failure appears at that state change and not here.
        if (element)
            g_object_set(element, "device", "/dev/pixmoth-no-such-device", nullptr);
        GstElement* bin = GstCaptureSource::buildBin(element, GstCaptureSource::Conversion::convert, error);
        return bin ? std::make_unique<GstCaptureSource>(bin) : nullptr;
    }

protected:
    ActiveFormat offeredFormat() const override { return {}; }
};

// A device whose source is a GStreamer description, standing in for cameras and capture cards
// this machine does not have.
class DescribedDevice final : public GstCaptureDevice {
public:
    DescribedDevice(const char* description, GstCaptureSource::Conversion conversion)
        : GstCaptureDevice(QStringLiteral("test:described"), QStringLiteral("Described"), QStringLiteral("Test"))
        , m_description(description)
        , m_conversion(conversion)
    {
    }

    std::unique_ptr<GstCaptureSource> createSource(QString& error) override
    {
        GError* parseError = nullptr;
        // TRUE ghosts the pads left unlinked in the description, which gives the bin a source pad
        // that the rest of the pipeline can link to.
        GstElement* element = gst_parse_bin_from_description(m_description, TRUE, &parseError);
        // The message is copied into the QString before g_clear_error() frees the text it points
        // to.
        if (parseError) {
            error = QString::fromUtf8(parseError->message);
            g_clear_error(&parseError);
        }
        GstElement* bin = element ? GstCaptureSource::buildBin(element, m_conversion, error) : nullptr;
        return bin ? std::make_unique<GstCaptureSource>(bin) : nullptr;
    }

protected:
    // With no format offered up front, a described device's size has to come from the running
    // stream. The parameterized test therefore starts the session before it waits for
    // activeFormat().
    ActiveFormat offeredFormat() const override { return {}; }

private:
    // Only the pointer is kept, so the text must outlive the device. The tests pass string
    // literals, which do.
    const char* m_description;
    GstCaptureSource::Conversion m_conversion;
};

class GstCaptureSessionTest : public LiveSessionTest {
protected:
    // Replaces the session's input by one for `device`, as the manager does.
    CaptureDeviceInputPtr use(const CaptureDevicePtr& dev)
    {
        // Old inputs go first, so canAddInput() below is asked of a session that holds none.
        for (const auto& input : session->inputs())
            session->removeInput(input);
        // The result holds either an input or a QString with the reason for the refusal. A refusal
        // leaves `input` null, so a caller that depends on the input wraps use() in ASSERT_TRUE.
        auto result = layer->makeDeviceInput(dev);
        CaptureDeviceInputPtr input;
        if (auto* made = std::get_if<CaptureDeviceInputPtr>(&result)) {
            input = *made;
            EXPECT_TRUE(session->canAddInput(input));
            session->addInput(input);
        }
        return input;
    }

    // Success here means only that startRunning() returned in time, not that the session runs: a
    // device that fails to start passes this check too. Tests therefore look at isRunning() or
    // wait for frames afterwards. A failed ASSERT leaves this helper but does not end the calling
    // test.
    void start()
    {
        ASSERT_TRUE(runOffMainThread([&] { session->startRunning(); }));
    }
    void stop()
    {
        ASSERT_TRUE(runOffMainThread([&] { session->stopRunning(); }));
    }
};

// Covers the whole cycle of start, stop and start again on one input, so a stop that tore down
// more than the pipeline's state would show up in the second run.
TEST_F(GstCaptureSessionTest, RunsASyntheticDeviceIntoThePreviewAndStopsToNull)
{
    // An entry reads name=WIDTHxHEIGHT@RATE, so this one gives 390x844 frames at 30 per second.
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
    // At 30 frames per second about three more frames would arrive in 100 ms if the source were
    // still running, so an unchanged count shows that the flow has ended.
    const int framesAfterStop = counter.frames();
    QTest::qWait(100);
    EXPECT_EQ(counter.frames(), framesAfterStop);

    // The same input starts again.
    start();
    EXPECT_TRUE(session->isRunning());
    EXPECT_TRUE(counter.waitForFrames(QSize(390, 844), 5));
}

// Separates what is known before the start from what the stream settles: the device already
// reports its size and rate from the list, while the port has no format until the session runs.
TEST_F(GstCaptureSessionTest, PortFormatAndDeviceFactsComeFromTheNegotiatedStream)
{
    makeLayer(QStringLiteral("Pad=640x480@25"));
    const auto pad = device(QStringLiteral("Pad"));
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->modelID(), QStringLiteral("Synthetic"));
    // The shortest frame duration is the inverse of the rate: @25 becomes 1/25 of a second.
    EXPECT_EQ(pad->activeVideoMinFrameDuration(), (MediaTime{ 1, 25, true }));
    ASSERT_TRUE(pad->activeFormat().formatDescription);
    EXPECT_EQ(*pad->activeFormat().formatDescription, (FormatDescription{ MediaType::video, 640, 480 }));

    // The spy exists before the input does, so the first format change cannot slip past it.
    QSignalSpy changes(layer.get(), &CaptureLayer::inputPortFormatDescriptionDidChange);
    const auto input = use(pad);
    ASSERT_TRUE(input);
    ASSERT_EQ(input->ports().size(), 1u);
    EXPECT_FALSE(input->ports().front()->formatDescription());
    EXPECT_EQ(input->ports().front()->input(), input.get());

    start();
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 1; }));
    // The signal's first argument is the port itself, which lets a listener read the new format
    // straight from it.
    const auto port = changes.front().front().value<CaptureInputPortPtr>();
    EXPECT_EQ(port, input->ports().front());
    ASSERT_TRUE(port->formatDescription());
    EXPECT_EQ(*port->formatDescription(), (FormatDescription{ MediaType::video, 640, 480 }));
}

// The two devices differ in size on purpose. Late 320x240 frames from the first cannot satisfy the
// wait for 480x270, so that wait passes only once the second device is showing.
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

TEST_F(GstCaptureSessionTest, ADeviceThatCannotBeOpenedIsRefusedWithItsReason)
{
    if (!gst_element_factory_find("v4l2src"))
        GTEST_SKIP() << "v4l2src is not installed";
    makeLayer(QString());
    // makeDeviceInput() itself has to find out that the device cannot open; the session is never
    // started in this test.
    const auto result = layer->makeDeviceInput(std::make_shared<UnopenableDevice>());
    ASSERT_TRUE(std::holds_alternative<QString>(result));
    EXPECT_TRUE(std::get<QString>(result).contains(QStringLiteral("/dev/pixmoth-no-such-device")))
        << std::get<QString>(result).toStdString();
}

// Here the input is accepted and the failure comes later, at the start. The session has to fall
// back to NULL and then run another device without being rebuilt.
TEST_F(GstCaptureSessionTest, AnInputThatFailsToStartLeavesACleanSessionForTheNextDevice)
{
    makeLayer(QStringLiteral("Phone=240x320@30"));
    const auto failing = std::make_shared<DescribedDevice>(
        "filesrc location=/nonexistent/pixmoth-capture", GstCaptureSource::Conversion::decode);
    // filesrc opens its file only when it is started, so the missing path does not keep the input
    // from being made and added.
    ASSERT_TRUE(use(failing));

    // The capture begins before start() because the message is printed as a result of it.
    StdoutCapture out;
    start();
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(session->pipelineState(), GST_STATE_NULL);
    ASSERT_TRUE(out.waitFor(QStringLiteral("[CaptureManager] Capture of \"Described\" could not start")));

    use(device(QStringLiteral("Phone")));
    start();
    EXPECT_TRUE(session->isRunning());
    EXPECT_TRUE(counter.waitForFrames(QSize(240, 320)));
}

// The source is built with Conversion::none, so 16-bit grey leaves it unchanged and has to be
// converted further along, before the preview presents it as RGB32.
TEST_F(GstCaptureSessionTest, AStreamInAnUncommonRawFormatIsConvertedForThePreview)
{
    makeLayer(QStringLiteral("Phone=240x320@30"));
    const auto odd
        = std::make_shared<DescribedDevice>("videotestsrc is-live=true ! capsfilter "
                                            "caps=\"video/x-raw,format=GRAY16_LE,width=64,height=64,framerate=30/1\"",
            GstCaptureSource::Conversion::none);
    ASSERT_TRUE(use(odd));
    start();
    EXPECT_TRUE(session->isRunning());
    EXPECT_TRUE(counter.waitForFrames(QSize(64, 64)));
    EXPECT_EQ(counter.lastFormat(), QImage::Format_RGB32);

    // Going back to an ordinary device in the same session checks that the unusual format leaves
    // nothing behind that hinders the next stream.
    stop();
    use(device(QStringLiteral("Phone")));
    start();
    EXPECT_TRUE(counter.waitForFrames(QSize(240, 320)));
}

// Removing a device's line from the watched file plays the part of pulling its cable. The loss
// must be signalled, logged and dropped from the list, and stopping must still bring the pipeline
// to NULL.
TEST_F(GstCaptureSessionTest, ADeviceThatDisappearsMidStreamIsReportedAndTheNextDeviceWorks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devices.txt"));
    writeDevicesFile(path, QStringLiteral("Leaving=320x240@30\nStaying=240x320@30\n"));
    // The @ prefix makes the layer read its devices from a file, one per line, instead of from the
    // text itself. Later writes to that file then change the list.
    makeLayer(QStringLiteral("@") + path);
    use(device(QStringLiteral("Leaving")));
    start();
    ASSERT_TRUE(counter.waitForFrames(QSize(320, 240)));

    // Both observers are in place before the file changes, since the signal and the log line
    // follow from that write.
    StdoutCapture out;
    QSignalSpy disconnected(layer.get(), &CaptureLayer::deviceWasDisconnected);
    writeDevicesFile(path, QStringLiteral("Staying=240x320@30\n"));
    ASSERT_TRUE(waitUntil([&] { return disconnected.count() == 1; }));
    ASSERT_TRUE(out.waitFor(QStringLiteral("[CaptureManager] Capture source \"Leaving\" failed")));
    EXPECT_FALSE(device(QStringLiteral("Leaving")));

    stop();
    EXPECT_EQ(session->pipelineState(), GST_STATE_NULL);
    use(device(QStringLiteral("Staying")));
    start();
    EXPECT_TRUE(counter.waitForFrames(QSize(240, 320)));
}

// The input is made while the device is still listed, and the device leaves before the start. The
// session then holds an input with nothing behind it, and starting must fail without waiting for
// frames.
TEST_F(GstCaptureSessionTest, AnInputWhoseDeviceLeftBeforeItStartedFailsAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devices.txt"));
    writeDevicesFile(path, QStringLiteral("Leaving=320x240@30\nStaying=240x320@30\n"));
    makeLayer(QStringLiteral("@") + path);
    use(device(QStringLiteral("Leaving")));
    QSignalSpy disconnected(layer.get(), &CaptureLayer::deviceWasDisconnected);
    writeDevicesFile(path, QStringLiteral("Staying=240x320@30\n"));
    // Waiting for the signal makes sure the layer has noticed the removal before the start;
    // otherwise the start could still find the device.
    ASSERT_TRUE(waitUntil([&] { return disconnected.count() == 1; }));

    StdoutCapture out;
    start();
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(session->pipelineState(), GST_STATE_NULL);
    ASSERT_TRUE(out.waitFor(QStringLiteral("[CaptureManager] Capture of \"Leaving\" could not start")));

    use(device(QStringLiteral("Staying")));
    start();
    EXPECT_TRUE(counter.waitForFrames(QSize(240, 320)));
}

// Follows one input through a size change with no stop in between, and checks that the port, the
// device and the preview agree on the new size.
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
    // The first negotiation is counted before the file is rewritten, so the second count can only
    // stand for the turn from 360x640 to 640x360.
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 1; }));

    // The phone turns sideways.
    writeDevicesFile(path, QStringLiteral("Phone=640x360@30\n"));
    EXPECT_TRUE(counter.waitForFrames(QSize(640, 360)));
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 2; }));
    EXPECT_EQ(*input->ports().front()->formatDescription(), (FormatDescription{ MediaType::video, 640, 360 }));
    EXPECT_EQ(*input->device()->activeFormat().formatDescription, (FormatDescription{ MediaType::video, 640, 360 }));
    EXPECT_TRUE(session->isRunning());
}

// One row of the table below: a source, the conversion it asks for, and the frame size expected in
// both the preview and the device's format.
struct SourceCase {
    const char* description;
    GstCaptureSource::Conversion conversion;
    QSize size;
};

// GoogleTest finds this overload through the argument's namespace and uses it to name the case in
// its output; without it the value would be printed as raw bytes.
void PrintTo(const SourceCase& c, std::ostream* os)
{
    *os << c.description;
}

class GstCaptureSessionSources : public GstCaptureSessionTest, public ::testing::WithParamInterface<SourceCase> { };

TEST_P(GstCaptureSessionSources, ShowsTheStreamsOfWebcamsAndCaptureCards)
{
    makeLayer(QString());
    const SourceCase& c = GetParam();
    const auto dev = std::make_shared<DescribedDevice>(c.description, c.conversion);
    ASSERT_TRUE(use(dev));
    start();
    ASSERT_TRUE(session->isRunning());
    EXPECT_TRUE(counter.waitForFrames(c.size));
    // The format is polled because presented frames alone do not guarantee that the device's
    // format has been updated yet.
    ASSERT_TRUE(waitUntil([&] { return dev->activeFormat().formatDescription.has_value(); }));
    EXPECT_EQ(*dev->activeFormat().formatDescription,
        (FormatDescription{ MediaType::video, c.size.width(), c.size.height() }));
    // A single value fits the whole table because each description asks for 30/1; a row with
    // another rate would need its own expected duration.
    EXPECT_EQ(dev->activeVideoMinFrameDuration(), (MediaTime{ 1, 30, true }));
}

// Each row has its own frame size. In the transport stream row, key-int-max=10 puts a key frame at
// least every ten frames, a third of a second at 30 per second, so a decoder that joins late soon
// has a picture.
INSTANTIATE_TEST_SUITE_P(Table, GstCaptureSessionSources,
    ::testing::Values(
        // A webcam's packed YUV passes through unconverted.
        SourceCase{ "videotestsrc is-live=true ! capsfilter "
                    "caps=\"video/x-raw,format=YUY2,width=320,height=240,framerate=30/1\"",
            GstCaptureSource::Conversion::convert, QSize(320, 240) },
        // A format the preview cannot take is converted.
        SourceCase{ "videotestsrc is-live=true ! capsfilter "
                    "caps=\"video/x-raw,format=Y444,width=200,height=100,framerate=30/1\"",
            GstCaptureSource::Conversion::convert, QSize(200, 100) },
        // An MJPEG camera.
        SourceCase{ "videotestsrc is-live=true ! video/x-raw,width=320,height=180,framerate=30/1 ! jpegenc",
            GstCaptureSource::Conversion::decode, QSize(320, 180) },
        // A capture card that sends a muxed transport stream.
        SourceCase{ "videotestsrc is-live=true ! capsfilter caps=\"video/x-raw,width=160,height=120,framerate=30/1\" ! "
                    "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=10 ! mpegtsmux",
            GstCaptureSource::Conversion::decode, QSize(160, 120) }));

} // namespace
