#include "GstCaptureTestSupport.h"
#include "capture/gst/GstCaptureLayer.h"
#include "capture/gst/GstCaptureSession.h"
#include "capture/gst/GstRef.h"
#include "support/TestSupport.h"

#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <xcb/xcb.h>

using namespace pixmoth;
using namespace pixmoth::capture;
using namespace pixmoth::capture::gst;
using namespace pixmoth::test;

namespace {

// An X window of the test's own, on the display the suite runs under.
class XWindow {
public:
    XWindow()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        // Away from the top left, where the app-level tests' windows open, and above them all.
        const uint32_t values[] = { 0xff00ff, 1 };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root,
            int16_t(std::max(0, screen->width_in_pixels - 200)), int16_t(std::max(0, screen->height_in_pixels - 350)),
            150, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~XWindow()
    {
        destroy();
        xcb_disconnect(m_connection);
    }
    XWindow(const XWindow&) = delete;
    XWindow& operator=(const XWindow&) = delete;

    bool usable() const { return m_window != 0; }
    quintptr id() const { return m_window; }
    void destroy()
    {
        if (!m_window)
            return;
        xcb_destroy_window(m_connection, m_window);
        xcb_aux_sync();
        m_window = 0;
    }
    // The window's pixel at (x, y) as 0xRRGGBB, while frames are drawn into it; raised first, as
    // only what is seen can be read.
    uint32_t pixel(int x, int y) const
    {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(m_connection);
        // What was under another window is the background again until the sink's next frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        xcb_get_image_reply_t* reply = xcb_get_image_reply(m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, int16_t(x), int16_t(y), 1, 1, ~0u),
            nullptr);
        uint32_t value = 0;
        if (reply && xcb_get_image_data_length(reply) >= 4)
            std::memcpy(&value, xcb_get_image_data(reply), 4);
        std::free(reply);
        return value & 0xffffff;
    }

private:
    void xcb_aux_sync()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
};

// A running session over a tall synthetic device, drawing into a window of the test's own.
class OverlayBranchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (the suite runs under xvfb-run)";
        if (!elementFactoryExists("ximagesink"))
            GTEST_SKIP() << "needs GStreamer's ximagesink (gstreamer1.0-x)";
        window = std::make_unique<XWindow>();
        ASSERT_TRUE(window->usable());
        layer = std::make_shared<GstCaptureLayer>(QStringLiteral("Tall=300x600@30"));
        session.reset(static_cast<GstCaptureSession*>(layer->makeSession(nullptr)));
        session->attachPreview(&sink);
        auto input
            = std::get<CaptureDeviceInputPtr>(layer->makeDeviceInput(layer->discoverDevices(MediaType::video).front()));
        session->addInput(input);
        ASSERT_TRUE(runOffMainThread([&] { session->startRunning(); }));
        ASSERT_TRUE(counter.waitForFrames(QSize(300, 600), 2));
    }

    void TearDown() override
    {
        if (session) {
            EXPECT_TRUE(runOffMainThread([&] { session->stopRunning(); }));
            session->detachPreview(&sink);
        }
    }

    std::uint64_t shown() const { return session->previewWindow() ? session->previewWindow()->framesShown() : 0; }
    // Whether more frames reach the window within `ms`.
    bool framesFlow(int ms = 600) const
    {
        const std::uint64_t before = shown();
        QTest::qWait(ms);
        return shown() > before;
    }

    std::unique_ptr<XWindow> window;
    PreviewSink sink;
    FrameCounter counter{ sink };
    std::shared_ptr<GstCaptureLayer> layer;
    std::unique_ptr<GstCaptureSession> session;
};

TEST_F(OverlayBranchTest, DrawsScaledFramesIntoTheWindowWhileItIsShown)
{
    ASSERT_TRUE(session->attachPreviewWindow(window->id(), "ximagesink"));
    ASSERT_NE(session->previewWindow(), nullptr);
    // Not shown yet: nothing is scaled or drawn.
    session->setPreviewWindowTarget(window->id(), QSize(150, 300), false);
    EXPECT_FALSE(framesFlow());
    EXPECT_EQ(shown(), 0u);

    session->setPreviewWindowTarget(window->id(), QSize(150, 300), true);
    ASSERT_TRUE(waitUntil([&] { return shown() >= 5; }));
    EXPECT_EQ(session->previewWindow()->frameSize(), QSize(150, 300));
    // The synthetic picture's grey at the window's middle, neither the window's own magenta nor the
    // black the sink clears it to.
    const uint32_t middle = window->pixel(75, 150);
    EXPECT_NE(middle, 0xff00ffu);
    EXPECT_NE(middle, 0u) << "the sink drew no frame into the window";
    // The frames handed to the scene's sinks go on beside it.
    EXPECT_TRUE(counter.waitForFrames(QSize(300, 600), 3));

    // A new size is taken at once, and a stop and start of the session keeps the window.
    session->setPreviewWindowTarget(window->id(), QSize(100, 200), true);
    ASSERT_TRUE(waitUntil([&] { return session->previewWindow()->frameSize() == QSize(100, 200); }));
    ASSERT_TRUE(runOffMainThread([&] { session->stopRunning(); }));
    ASSERT_TRUE(runOffMainThread([&] { session->startRunning(); }));
    EXPECT_TRUE(framesFlow(1500));

    session->setPreviewWindowTarget(window->id(), QSize(100, 200), false);
    QTest::qWait(200);
    EXPECT_FALSE(framesFlow());
}

TEST_F(OverlayBranchTest, LetsGoOfTheWindowBeforeDetachReturns)
{
    // Over and over, while frames flow: the window is destroyed the moment detach returns. A sink
    // still drawing into it would raise an X error and end the test's process.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        XWindow target;
        ASSERT_TRUE(target.usable());
        ASSERT_TRUE(session->attachPreviewWindow(target.id(), "ximagesink"));
        session->setPreviewWindowTarget(target.id(), QSize(150, 300), true);
        ASSERT_TRUE(waitUntil([&] { return shown() >= 3; }));
        session->detachPreviewWindow(target.id());
        EXPECT_EQ(session->previewWindow(), nullptr);
        target.destroy();
        QTest::qWait(100);
    }
    EXPECT_TRUE(session->isRunning());
    EXPECT_TRUE(counter.waitForFrames(QSize(300, 600), 5)) << "the preview stopped with the window";
}

// Where the X server has no Xv adaptor (Xvfb), Xv's sink cannot open: the plain X sink draws.
TEST_F(OverlayBranchTest, XvsSinkThatCannotOpenHandsOverToThePlainXSink)
{
    ASSERT_TRUE(session->attachPreviewWindow(window->id(), "xvimagesink"));
    session->setPreviewWindowTarget(window->id(), QSize(150, 300), true);
    EXPECT_TRUE(waitUntil([&] { return shown() >= 3; }));
    // The session restarts with the branch in place.
    ASSERT_TRUE(runOffMainThread([&] { session->stopRunning(); }));
    ASSERT_TRUE(runOffMainThread([&] { session->startRunning(); }));
    EXPECT_TRUE(session->isRunning());
    EXPECT_TRUE(framesFlow(1500));
}

TEST_F(OverlayBranchTest, ASinkThatCannotDrawIntoWindowsLeavesThePreviewAsItWas)
{
    for (const char* factory : { "fakesink", "no-such-sink" }) {
        SCOPED_TRACE(factory);
        EXPECT_FALSE(session->attachPreviewWindow(window->id(), factory));
        EXPECT_EQ(session->previewWindow(), nullptr);
    }
    EXPECT_FALSE(session->attachPreviewWindow(0, "ximagesink"));
    EXPECT_TRUE(counter.waitForFrames(QSize(300, 600), 3));
}

} // namespace
