#include "capture/PreviewAttachment.h"
#include "capture/PreviewSink.h"
#include "capture/gst/GstRef.h"
#include "capture/gst/PreviewFrameConverter.h"
#include "support/ScriptedCaptureLayer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace pixmoth;
using namespace pixmoth::capture;
using namespace pixmoth::capture::gst;
using namespace pixmoth::test;

namespace {

// A real buffer of red pixels in `format`, with its caps, as an appsink hands it out. The test
// keeps a reference of its own to the buffer, to see who else holds it.
class RedSample {
public:
    RedSample(GstVideoFormat format, int width, int height)
    {
        GstVideoInfo info;
        gst_video_info_set_format(&info, format, guint(width), guint(height));
        buffer = gst_buffer_new_allocate(nullptr, info.size, nullptr);
        GstVideoFrame frame;
        if (gst_video_frame_map(&frame, &info, buffer, GST_MAP_WRITE)) {
            paintRed(frame);
            gst_video_frame_unmap(&frame);
        }
        const GstRef<GstCaps> caps(gst_video_info_to_caps(&info));
        sample.reset(gst_sample_new(buffer, caps.get(), nullptr, nullptr));
        baseline = references();
    }
    ~RedSample() { gst_buffer_unref(buffer); }
    RedSample(const RedSample&) = delete;
    RedSample& operator=(const RedSample&) = delete;

    int references() const { return GST_MINI_OBJECT_REFCOUNT_VALUE(buffer); }
    // Whether anything beside the sample and the test still holds the buffer.
    bool held() const { return references() > baseline; }
    const uchar* pixels() const
    {
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return nullptr;
        const uchar* data = map.data;
        gst_buffer_unmap(buffer, &map);
        return data;
    }

    GstBuffer* buffer = nullptr;
    GstRef<GstSample> sample;
    int baseline = 0;

private:
    static void paintRed(GstVideoFrame& frame)
    {
        const GstVideoFormatInfo* format = frame.info.finfo;
        if (!GST_VIDEO_FORMAT_INFO_IS_RGB(format))
            return;
        auto* data = static_cast<uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        const int step = GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, 0);
        for (int y = 0; y < GST_VIDEO_FRAME_HEIGHT(&frame); ++y) {
            uchar* row = data + std::ptrdiff_t(y) * stride;
            for (int x = 0; x < GST_VIDEO_FRAME_WIDTH(&frame); ++x) {
                uchar* pixel = row + x * step;
                std::fill_n(pixel, step, uchar(255));
                pixel[GST_VIDEO_FRAME_COMP_POFFSET(&frame, GST_VIDEO_COMP_G)] = 0;
                pixel[GST_VIDEO_FRAME_COMP_POFFSET(&frame, GST_VIDEO_COMP_B)] = 0;
            }
        }
    }
};

struct FormatCase {
    const char* name;
    GstVideoFormat format;
    QImage::Format image;
};

class PreviewFrameFormats : public ::testing::TestWithParam<FormatCase> { };

TEST_P(PreviewFrameFormats, AFrameIsTheBufferItselfAndGivesItBackWithItsLastCopy)
{
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
        GTEST_SKIP() << "the cases name the byte order of a little-endian machine";
    const FormatCase& format = GetParam();
    RedSample red(format.format, 6, 4);
    PreviewFrameConverter converter;
    PreviewFrame frame = converter.convert(red.sample.get());
    if (format.image == QImage::Format_Invalid) {
        EXPECT_TRUE(frame.isNull()) << format.name;
        EXPECT_FALSE(red.held());
        return;
    }
    ASSERT_FALSE(frame.isNull()) << format.name;
    EXPECT_EQ(frame.image().format(), format.image);
    EXPECT_EQ(frame.size(), QSize(6, 4));
    EXPECT_EQ(frame.image().pixelColor(5, 3), QColor(Qt::red)) << format.name;
    // Not a copy: the image's pixels are the buffer's, which stays held while they are used.
    EXPECT_EQ(frame.image().constBits(), red.pixels());
    EXPECT_TRUE(red.held());

    // A copy of the image keeps the buffer; the last one gives it back.
    QImage image = frame.image();
    frame = PreviewFrame();
    EXPECT_TRUE(red.held());
    EXPECT_EQ(image.constBits(), red.pixels());
    image = QImage();
    EXPECT_FALSE(red.held());
}

INSTANTIATE_TEST_SUITE_P(Formats, PreviewFrameFormats,
    ::testing::Values(FormatCase{ "BGRx, what the preview asks for", GST_VIDEO_FORMAT_BGRx, QImage::Format_RGB32 },
        FormatCase{ "BGRA", GST_VIDEO_FORMAT_BGRA, QImage::Format_ARGB32 },
        FormatCase{ "RGBx", GST_VIDEO_FORMAT_RGBx, QImage::Format_RGBX8888 },
        FormatCase{ "RGBA", GST_VIDEO_FORMAT_RGBA, QImage::Format_RGBA8888 },
        FormatCase{ "xRGB, another byte order", GST_VIDEO_FORMAT_xRGB, QImage::Format_Invalid },
        FormatCase{ "I420, not RGB", GST_VIDEO_FORMAT_I420, QImage::Format_Invalid }),
    [](const auto& info) { return std::string(info.param.name).substr(0, 4); });

// A view's sink that notes every frame it gets, and on which thread.
struct ViewSink {
    explicit ViewSink(PreviewSink& sink)
    {
        QObject::connect(&sink, &PreviewSink::framePresented, &sink, [this](const PreviewFrame& frame) {
            pixels.push_back(frame.image().constBits());
            onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    }
    std::vector<const uchar*> pixels;
    bool onMainThread = true;
};

// The attachment between a session (scripted: the test hands frames to the sink it attached, on
// a thread of its own, as a streaming thread does) and a view's sink.
class PreviewHandOff : public ::testing::Test {
protected:
    void SetUp() override
    {
        attachment.setFrameSink(view.get());
        attachment.setSession(&session);
        relay = session.attachedPreview();
        ASSERT_TRUE(relay);
    }

    // Converted and handed over on another thread, one after the other, before the main thread
    // runs again.
    void presentFromStreamingThread(const std::vector<RedSample*>& samples)
    {
        std::thread streaming([&] {
            PreviewFrameConverter converter;
            for (RedSample* sample : samples)
                relay->present(converter.convert(sample->sample.get()));
        });
        streaming.join();
    }

    ScriptedCaptureSession session{ std::make_shared<CaptureEventLog>(), nullptr };
    std::unique_ptr<PreviewSink> view = std::make_unique<PreviewSink>();
    ViewSink seen{ *view };
    PreviewAttachment attachment;
    PreviewSink* relay = nullptr;
};

TEST_F(PreviewHandOff, TheViewGetsTheNewestFrameOnTheMainThreadAsItIsAndNothingIsKept)
{
    RedSample first(GST_VIDEO_FORMAT_BGRx, 8, 8);
    RedSample second(GST_VIDEO_FORMAT_BGRx, 8, 8);
    RedSample third(GST_VIDEO_FORMAT_BGRx, 8, 8);
    presentFromStreamingThread({ &first, &second, &third });
    // Frames the main thread had no time for are skipped and given back at once.
    EXPECT_FALSE(first.held());
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(third.held());

    ASSERT_TRUE(waitUntil([&] { return !seen.pixels.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.pixels.size(), 1u);
    EXPECT_EQ(seen.pixels.front(), third.pixels());
    EXPECT_TRUE(seen.onMainThread);
    // Neither the attachment nor the sinks hold a frame once it is handed on.
    EXPECT_FALSE(third.held());
}

TEST_F(PreviewHandOff, FramesForAViewThatIsGoneAreGivenBack)
{
    RedSample before(GST_VIDEO_FORMAT_BGRx, 8, 8);
    presentFromStreamingThread({ &before });
    view.reset();
    RedSample after(GST_VIDEO_FORMAT_BGRx, 8, 8);
    presentFromStreamingThread({ &after });
    QCoreApplication::processEvents();
    EXPECT_TRUE(waitUntil([&] { return !before.held() && !after.held(); }));
    EXPECT_TRUE(seen.pixels.empty());

    // The session stays attached to the attachment, which a new view can take up.
    auto next = std::make_unique<PreviewSink>();
    ViewSink nextSeen{ *next };
    attachment.setFrameSink(next.get());
    RedSample later(GST_VIDEO_FORMAT_BGRx, 8, 8);
    presentFromStreamingThread({ &later });
    ASSERT_TRUE(waitUntil([&] { return !nextSeen.pixels.empty(); }));
    EXPECT_EQ(nextSeen.pixels.front(), later.pixels());
}

} // namespace
