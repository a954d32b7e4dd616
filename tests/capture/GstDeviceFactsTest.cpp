/*
 * Checks how facts about a device are derived from its GStreamer properties and caps, without
 * hardware or a running pipeline. Text is parsed into structures or caps, passed to the function
 * under test and released, and the result is compared with a table or fixed values. The first half
 * covers identity, the second the kind of stream, the need for decoding and the active format.
 */
#include "capture/gst/GstDeviceFacts.h"

#include <gtest/gtest.h>

using namespace pixmoth::capture;
using namespace pixmoth::capture::gst;

namespace {

// The properties are a serialized GstStructure, whose leading "p" is merely its name.
struct IdentityCase {
    const char* properties;
    const char* uniqueID;
    const char* modelID;
};

void PrintTo(const IdentityCase& c, std::ostream* os)
{
    *os << c.properties;
}

class DeviceIdentityTable : public ::testing::TestWithParam<IdentityCase> { };

// With vendor 05ac, product 12a8 and a serial, the ID joins all three. Without them the bus path
// is used, then the device node, and last the display name given as the second argument.
TEST_P(DeviceIdentityTable, PrefersTheSerialThenThePortThenTheNode)
{
    GstStructure* properties = gst_structure_from_string(GetParam().properties, nullptr);
    ASSERT_TRUE(properties);
    const DeviceIdentity identity = identifyDevice(properties, QStringLiteral("Camera"));
    // Freed before the comparison, so the identity must hold strings of its own.
    gst_structure_free(properties);
    EXPECT_EQ(identity.uniqueID, QString::fromUtf8(GetParam().uniqueID));
    EXPECT_EQ(identity.modelID, QString::fromUtf8(GetParam().modelID));
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceIdentityTable,
    ::testing::Values(
        // The same phone through V4L2 and through PipeWire, on /dev/video2 today.
        IdentityCase{ "p, device.api=v4l2, device.path=/dev/video2, device.serial=Apple_iPhone_0001, "
                      "device.vendor.id=05ac, device.product.id=12a8, device.bus_path=pci-0000:00:14.0-usb-0:1:1.0",
            "usb-serial:05ac:12a8:Apple_iPhone_0001", "05ac:12a8" },
        IdentityCase{ "p, device.api=pipewire, api.v4l2.path=/dev/video2, object.path=v4l2:/dev/video2, "
                      "device.serial=Apple_iPhone_0001, device.vendor.id=05ac, device.product.id=12a8, "
                      "device.bus-path=pci-0000:00:14.0-usb-0:1:1.0",
            "usb-serial:05ac:12a8:Apple_iPhone_0001", "05ac:12a8" },
        IdentityCase{ "p, device.api=v4l2, device.path=/dev/video0, device.bus_path=pci-0000:00:14.0-usb-0:3:1.0, "
                      "device.product.name=\"Capture Card\"",
            "bus-path:pci-0000:00:14.0-usb-0:3:1.0", "Capture Card" },
        IdentityCase{ "p, device.api=pipewire, object.path=v4l2:/dev/video4", "node:/dev/video4", "pipewire" },
        IdentityCase{ "p", "name:Camera", "Video" }));

// The caller owns the returned caps and must unref them.
GstCaps* caps(const char* text)
{
    return gst_caps_from_string(text);
}

// One raw video entry is enough to avoid decoding, as in the row that offers both JPEG and YUY2.
// JPEG alone counts as video but needs decoding, and an elementary MPEG-4 stream is neither muxed
// nor video here.
TEST(DeviceCaps, MuxedMeansASystemStreamAndVideoMeansPictures)
{
    struct Case {
        const char* caps;
        bool muxed;
        bool video;
        bool needsDecoding;
    };
    const Case cases[] = {
        { "video/x-raw, format=YUY2, width=1280, height=720", false, true, false },
        { "image/jpeg, width=1920, height=1080; video/x-raw, format=YUY2, width=640, height=480", false, true, false },
        { "image/jpeg, width=1920, height=1080", false, true, true },
        { "video/mpegts, systemstream=true", true, false, true },
        { "video/mpeg, mpegversion=2, systemstream=true; video/x-raw, format=NV12, width=64, height=64", true, true,
            false },
        { "video/mpeg, mpegversion=4, systemstream=false", false, false, true },
        { "audio/x-raw", false, false, true },
    };
    for (const Case& c : cases) {
        GstCaps* parsed = caps(c.caps);
        EXPECT_EQ(capsCarryMuxedStream(parsed), c.muxed) << c.caps;
        EXPECT_EQ(capsCarryVideo(parsed), c.video) << c.caps;
        EXPECT_EQ(capsNeedDecoding(parsed), c.needsDecoding) << c.caps;
        gst_caps_unref(parsed);
    }
}

// The first entry sets the size, 1170x2532, and later entries of that size add their rates: 60, 30
// and the range 1 to 5994/100 = 59.94. The 120 of the 640x480 entry is left out.
TEST(DeviceCaps, ActiveFormatIsTheFirstOfferedSizeWithItsRates)
{
    GstCaps* offered = caps("video/x-raw, format=YUY2, width=1170, height=2532, framerate={ 60/1, 30/1 }; "
                            "image/jpeg, width=1170, height=2532, framerate=(fraction)[ 1/1, 5994/100 ]; "
                            "video/x-raw, format=YUY2, width=640, height=480, framerate=120/1");
    const ActiveFormat format = activeFormatFromCaps(offered);
    gst_caps_unref(offered);
    ASSERT_TRUE(format.formatDescription);
    EXPECT_EQ(*format.formatDescription, (FormatDescription{ MediaType::video, 1170, 2532 }));
    EXPECT_EQ(
        format.videoSupportedFrameRateRanges, (std::vector<FrameRateRange>{ { 60, 60 }, { 30, 30 }, { 1, 59.94 } }));

    // For ranges the upper ends are taken, giving 1920x1080, and caps without a framerate yield an
    // empty list of rates.
    GstCaps* ranged = caps("video/x-raw, width=(int)[ 16, 1920 ], height=(int)[ 16, 1080 ]");
    const ActiveFormat largest = activeFormatFromCaps(ranged);
    gst_caps_unref(ranged);
    ASSERT_TRUE(largest.formatDescription);
    EXPECT_EQ(*largest.formatDescription, (FormatDescription{ MediaType::video, 1920, 1080 }));
    EXPECT_TRUE(largest.videoSupportedFrameRateRanges.empty());

    // A transport stream carries no picture size in its caps, so there is no format to report.
    GstCaps* muxedOnly = caps("video/mpegts, systemstream=true");
    EXPECT_FALSE(activeFormatFromCaps(muxedOnly).formatDescription);
    gst_caps_unref(muxedOnly);
}

} // namespace
