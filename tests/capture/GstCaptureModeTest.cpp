/*
 * Checks how a capture device's mode is found, described and put to use. The first tests turn caps
 * text into a list of modes, choose one and compare its description; another sorts GStreamer
 * errors into kinds of failure. The MJPEG test then runs a pipeline pinned to a chosen mode and
 * looks at the caps that reach the sink. The last two build a device from a hand-made V4L2 entry,
 * once with a file that can be opened and once with a path that cannot.
 */
#include "capture/gst/GstCaptureSource.h"
#include "capture/gst/GstDeviceFacts.h"
#include "capture/gst/GstDeviceInput.h"
#include "capture/gst/HardwareCaptureDevice.h"
#include "support/TestSupport.h"

#include <QTemporaryFile>
#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

using namespace pixmoth::capture;
using namespace pixmoth::capture::gst;
using pixmoth::capture::v4l2::V4l2Entry;
using pixmoth::test::StdoutCapture;

namespace {

// The chosen text is UTF-8, since it holds a multiplication sign, and is converted with fromUtf8()
// before the compare.
struct CapsCase {
    const char* caps;
    const char* chosen;
};

void PrintTo(const CapsCase& c, std::ostream* os)
{
    *os << c.caps;
}

class DeviceCapsModeTable : public ::testing::TestWithParam<CapsCase> { };

TEST_P(DeviceCapsModeTable, ChoosesFromWhatTheProviderReports)
{
    GstCaps* caps = gst_caps_from_string(GetParam().caps);
    ASSERT_TRUE(caps);
    // The mode is described after the caps are released, so it must not point into them.
    const auto mode = chooseCaptureMode(captureModesFromCaps(caps));
    gst_caps_unref(caps);
    ASSERT_TRUE(mode.has_value());
    EXPECT_EQ(describeCaptureMode(*mode), QString::fromUtf8(GetParam().chosen));
}

// In the first case raw 1920×1080 runs at only 5 fps and raw at 60 fps is only 640×480, so JPEG
// wins with both the full size and 60 fps. In the second, the range from 1 to 120 holds 60, so the
// rate counts as 60 and not 120.
INSTANTIATE_TEST_SUITE_P(Table, DeviceCapsModeTable,
    ::testing::Values(
        // A USB 2 capture card as v4l2src reports it.
        CapsCase{ "video/x-raw, format=YUY2, width=1920, height=1080, framerate=5/1; "
                  "video/x-raw, format=YUY2, width=640, height=480, framerate={ 60/1, 30/1 }; "
                  "image/jpeg, width=1920, height=1080, framerate={ 60/1, 50/1, 30/1 }; "
                  "image/jpeg, width=1280, height=720, framerate={ 60/1, 30/1 }",
            "1920×1080 MJPEG @ 60 fps" },
        // Rate ranges count at 60 when they hold it; size ranges at their largest.
        CapsCase{ "video/x-raw, format={ NV12, YUY2 }, width=[ 16, 1920 ], height=[ 16, 1080 ], "
                  "framerate=[ 1/1, 120/1 ]",
            "1920×1080 NV12 @ 60 fps" },
        CapsCase{ "video/x-raw, format=I420, width=1080, height=2400, framerate=30/1; "
                  "video/x-h264, width=1080, height=2400, framerate=30/1",
            "1080×2400 I420 @ 30 fps" },
        // Frames in DMA-BUF memory are not ours to map.
        CapsCase{ "video/x-raw(memory:DMABuf), format=NV12, width=3840, height=2160, framerate=60/1; "
                  "video/x-raw, format=NV12, width=1920, height=1080, framerate=60/1",
            "1920×1080 NV12 @ 60 fps" }));

// Caps of encoded video or a transport stream give an empty list, not a mode that would fail
// later.
TEST(DeviceCapsModes, StreamsWithoutRawOrJpegOfferNoMode)
{
    GstCaps* caps = gst_caps_from_string("video/x-h264, width=1920, height=1080; video/mpegts, systemstream=true");
    EXPECT_TRUE(captureModesFromCaps(caps).empty());
    gst_caps_unref(caps);
}

TEST(SourceErrors, AreSortedByWhatTheUserCanDo)
{
    // Error codes are numbered separately in each domain, so a row needs both to name an error.
    struct Case {
        GQuark domain;
        int code;
        CaptureFailureKind kind;
    };
    const Case cases[] = {
        { GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_BUSY, CaptureFailureKind::busy },
        { GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_AUTHORIZED, CaptureFailureKind::permission },
        { GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, CaptureFailureKind::gone },
        { GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, CaptureFailureKind::other },
        { GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, CaptureFailureKind::other },
    };
    for (const Case& c : cases) {
        // Every row has the same text, which speaks of a busy device, so the kind has to come from
        // domain and code: the rows that expect another kind would fail if the message were read.
        GError* error = g_error_new_literal(c.domain, c.code, "Device '/dev/video2' is busy");
        const CaptureFailure failure = classifySourceError(error, QStringLiteral("/dev/video2"));
        g_error_free(error);
        EXPECT_EQ(failure.kind, c.kind) << c.code;
        EXPECT_EQ(failure.node, QStringLiteral("/dev/video2"));
    }
}

// An MJPEG device stand-in: moving test frames, JPEG-encoded, behind one "src" pad.
GstElement* jpegCamera()
{
    GError* error = nullptr;
    // TRUE makes the unlinked source pad of jpegenc a ghost pad of the bin, so the bin links like
    // a camera element.
    GstElement* bin = gst_parse_bin_from_description(
        "videotestsrc is-live=true pattern=ball ! video/x-raw,width=1920,height=1080,framerate=60/1 ! jpegenc", TRUE,
        &error);
    if (error)
        g_error_free(error);
    return bin;
}

TEST(MjpegCapture, IsPinnedToTheChosenModeAndDecodedForThePreview)
{
    GstElement* camera = jpegCamera();
    ASSERT_TRUE(camera);
    GstCaps* mode = capsForCaptureMode({ CaptureEncoding::mjpeg, {}, 1920, 1080, 60, 1 });
    QString error;
    // The decoder's name points into a temporary that lives until the end of this statement, so it
    // is valid during the call and no longer.
    GstElement* source = GstCaptureSource::buildBin(
        camera, GstCaptureSource::Conversion::decodeJpeg, error, mode, chooseJpegDecoder({}).toUtf8().constData());
    // The caps are still the test's own after buildBin() and are given back here, before the
    // ASSERT that could leave the test.
    gst_caps_unref(mode);
    ASSERT_TRUE(source) << error.toStdString();

    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
    ASSERT_TRUE(gst_element_link(source, sink));
    // Only FAILURE counts as an error: a live pipeline may well answer with ASYNC or NO_PREROLL
    // here.
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
    ASSERT_TRUE(sample);
    NegotiatedFormat format;
    ASSERT_TRUE(readNegotiatedFormat(gst_sample_get_caps(sample), format));
    EXPECT_EQ(format.description.width, 1920);
    EXPECT_EQ(format.description.height, 1080);
    EXPECT_EQ(format.rateNumerator, 60);
    // The camera sends image/jpeg, so raw video at the sink shows that the bin decoded it.
    EXPECT_STREQ(gst_structure_get_name(gst_caps_get_structure(gst_sample_get_caps(sample), 0)), "video/x-raw");
    // The caps checked above belong to the sample, so it is released after the last look at them.
    gst_sample_unref(sample);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

V4l2Entry loopbackEntry(const QString& node)
{
    V4l2Entry entry;
    entry.uniqueID = QStringLiteral("node:") + node;
    entry.localizedName = QStringLiteral("Phone");
    entry.modelID = QStringLiteral("Phone");
    entry.node = node;
    entry.loopback = true;
    // The raw mode comes first but has 5 fps against 60 for MJPEG at the same size, so taking the
    // first entry would fail the tests.
    entry.modes = { { CaptureEncoding::raw, QStringLiteral("YUY2"), 1920, 1080, 5, 1 },
        { CaptureEncoding::mjpeg, {}, 1920, 1080, 60, 1 } };
    return entry;
}

TEST(V4l2OnlyDevice, OffersItsChosenModeAndPrintsItOnce)
{
    // Stands in for the node: any file this process may open.
    QTemporaryFile node;
    // A QTemporaryFile has its final name only once it is open, so this comes before fileName() is
    // read.
    ASSERT_TRUE(node.open());
    const auto device = std::make_shared<HardwareCaptureDevice>(loopbackEntry(node.fileName()));
    const ActiveFormat offered = device->activeFormat();
    ASSERT_TRUE(offered.formatDescription.has_value());
    EXPECT_EQ(offered.formatDescription->width, 1920);
    ASSERT_EQ(offered.videoSupportedFrameRateRanges.size(), 1u);
    EXPECT_EQ(offered.videoSupportedFrameRateRanges[0].maxFrameRate, 60.0);

    // Capture starts after activeFormat() was asked, so the text compared below is what the two
    // createSource() calls print. The second call must add nothing.
    StdoutCapture out;
    for (int i = 0; i < 2; ++i) {
        QString error;
        EXPECT_TRUE(device->createSource(error)) << error.toStdString();
    }
    EXPECT_EQ(out.take(), QStringLiteral("[Capture] Mode: 1920×1080 MJPEG @ 60 fps\n"));
}

TEST(V4l2OnlyDevice, ThatIsGoneSaysSo)
{
    const auto device = std::make_shared<HardwareCaptureDevice>(loopbackEntry(QStringLiteral("/dev/video-gone-4711")));
    const DeviceInputResult made = GstDeviceInput::make(device);
    // std::get throws when the variant holds the other type, so the failure text is asserted to be
    // there first.
    ASSERT_TRUE(std::holds_alternative<QString>(made));
    EXPECT_EQ(std::get<QString>(made), QStringLiteral("the device was disconnected"));
}

} // namespace
