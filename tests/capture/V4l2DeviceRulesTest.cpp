/*
 * Checks the rules that turn what V4L2 nodes report into a device list, a chosen capture mode and
 * failure messages. Recorded v4l2-ctl texts stand in for the devices: v4l2Fixture parses them, and
 * small builders add the udev keys a node would carry. The tests first check the fixtures
 * themselves, then the mode chosen from them, then the entries built from keys and capabilities
 * together. Format codes and errno values are checked last, without fixtures.
 */
#include "capture/v4l2/V4l2DeviceRules.h"

#include "V4l2CtlText.h"
#include "capture/CaptureFailure.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace pixmoth::capture;
using namespace pixmoth::capture::v4l2;
using pixmoth::test::v4l2Fixture;

namespace {

// Nodes built here differ in nothing but their path, as the several nodes of one physical card do.
// That shared identity is what makes "one entry per device" testable.
DeviceKeys cardKeys(const char* node)
{
    DeviceKeys keys;
    keys.serial = QStringLiteral("MACROSILICON_USB3_Video_20210623");
    keys.vendorID = QStringLiteral("345f");
    keys.productID = QStringLiteral("2130");
    keys.busPath = QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0");
    keys.node = QString::fromLatin1(node);
    keys.product = QStringLiteral("USB3 Video: USB3 Video");
    keys.udevCapabilities = QStringLiteral(":capture:");
    return keys;
}

// Serial, vendor, product id and bus path stay empty, so an entry for such a node has to take its
// identity from the node path.
DeviceKeys virtualKeys(const char* node, const char* product)
{
    DeviceKeys keys;
    keys.node = QString::fromLatin1(node);
    keys.product = QString::fromLatin1(product);
    keys.udevCapabilities = QStringLiteral(":capture:video_output:");
    return keys;
}

TEST(V4l2Fixtures, ReadWhatEachKindOfDeviceReports)
{
    const V4l2Capabilities card = v4l2Fixture(QStringLiteral("capture-card"));
    EXPECT_EQ(card.driver, QStringLiteral("uvcvideo"));
    EXPECT_EQ(card.card, QStringLiteral("USB3 Video: USB3 Video"));
    EXPECT_EQ(card.deviceCaps, 0x04200001u);
    EXPECT_EQ(card.captureModes.size(), 14u);
    EXPECT_TRUE(deliversFrames(card));
    EXPECT_FALSE(isLoopback(card));

    // The card's second node carries metadata and no picture, so it must not count as a capture
    // device.
    EXPECT_FALSE(hasCaptureSide(v4l2Fixture(QStringLiteral("capture-card-metadata"))));

    for (const char* name : { "loopback-shared-idle", "loopback-exclusive-idle" }) {
        const V4l2Capabilities idle = v4l2Fixture(QString::fromLatin1(name));
        EXPECT_TRUE(isLoopback(idle)) << name;
        EXPECT_FALSE(deliversFrames(idle)) << name;
    }
    // Shared mode always shows a capture side, exclusive mode only while fed.
    EXPECT_TRUE(hasCaptureSide(v4l2Fixture(QStringLiteral("loopback-shared-idle"))));
    // The two idle loopbacks differ here, yet neither delivers frames: a capture side alone does
    // not make a device usable.
    EXPECT_FALSE(hasCaptureSide(v4l2Fixture(QStringLiteral("loopback-exclusive-idle"))));
    for (const char* name : { "loopback-shared-fed", "loopback-exclusive-fed" })
        EXPECT_TRUE(deliversFrames(v4l2Fixture(QString::fromLatin1(name)))) << name;
}

struct ChosenModeCase {
    const char* fixture;
    const char* mode;
};

class FixtureModeTable : public ::testing::TestWithParam<ChosenModeCase> { };

TEST_P(FixtureModeTable, ChoosesTheBestModeEachDeviceOffers)
{
    // The parsed modes go straight into the choice, so a parser mistake in the sizes or rates
    // would show up here as well.
    const auto mode = chooseCaptureMode(v4l2Fixture(QString::fromLatin1(GetParam().fixture)).captureModes);
    ASSERT_TRUE(mode.has_value());
    // The expected text is read as UTF-8 because it contains the × sign.
    EXPECT_EQ(describeCaptureMode(*mode), QString::fromUtf8(GetParam().mode));
}

INSTANTIATE_TEST_SUITE_P(Table, FixtureModeTable,
    ::testing::Values(ChosenModeCase{ "capture-card", "1920×1080 MJPEG @ 60 fps" },
        ChosenModeCase{ "webcam", "1280×720 MJPEG @ 30 fps" },
        ChosenModeCase{ "loopback-shared-fed", "1080×2400 I420 @ 30 fps" },
        ChosenModeCase{ "loopback-exclusive-fed", "1080×2400 I420 @ 30 fps" }));

// Four nodes go in and two entries come out: the idle loopback delivers no frames and the metadata
// node has no capture side. The second half feeds the idle loopback and expects a third entry.
TEST(V4l2Entries, OneEntryPerPhysicalDeviceAndLoopbacksOnlyWhileFed)
{
    std::vector<V4l2Node> nodes{
        { virtualKeys("/dev/video10", "Phone"), v4l2Fixture(QStringLiteral("loopback-exclusive-idle")) },
        { cardKeys("/dev/video1"), v4l2Fixture(QStringLiteral("capture-card-metadata")) },
        { cardKeys("/dev/video0"), v4l2Fixture(QStringLiteral("capture-card")) },
        { virtualKeys("/dev/video11", "Tablet"), v4l2Fixture(QStringLiteral("loopback-shared-fed")) },
    };
    // Replaces the card name recorded in the fixture with the product name in this node's keys, so
    // both sources agree on "Tablet".
    nodes[3].capabilities.card = QStringLiteral("Tablet");
    const auto entries = v4l2Entries(nodes);
    ASSERT_EQ(entries.size(), 2u);
    // With a serial, the id is built from vendor, product and serial and does not contain the node
    // path, which can change when a device is plugged in again.
    EXPECT_EQ(entries[0].uniqueID, QStringLiteral("usb-serial:345f:2130:MACROSILICON_USB3_Video_20210623"));
    EXPECT_EQ(entries[0].localizedName, QStringLiteral("USB3 Video: USB3 Video"));
    EXPECT_EQ(entries[0].modelID, QStringLiteral("345f:2130"));
    EXPECT_EQ(entries[0].node, QStringLiteral("/dev/video0"));
    EXPECT_FALSE(entries[0].loopback);
    // Without a serial or bus path, the node path is the identity.
    EXPECT_EQ(entries[1].uniqueID, QStringLiteral("node:/dev/video11"));
    EXPECT_EQ(entries[1].localizedName, QStringLiteral("Tablet"));
    EXPECT_EQ(entries[1].modelID, QStringLiteral("v4l2 loopback"));
    EXPECT_TRUE(entries[1].loopback);

    // Only this node's capabilities change; its keys and the other nodes stay as they were.
    nodes[0].capabilities = v4l2Fixture(QStringLiteral("loopback-exclusive-fed"));
    const auto fed = v4l2Entries(nodes);
    ASSERT_EQ(fed.size(), 3u);
    // The phone was first in the input but comes second here, after the card on /dev/video0, so
    // entries don't follow the input order.
    EXPECT_EQ(fed[1].localizedName, QStringLiteral("Phone"));
    EXPECT_EQ(fed[1].node, QStringLiteral("/dev/video10"));
}

// A node that can't be opened reports no capabilities, so its udev keys have to decide. Both nodes
// carry the same error; ":capture:" keeps the first in the list and ":video_output:" leaves the
// second out.
TEST(V4l2Entries, ListsACaptureNodeTheUserMayNotOpen)
{
    V4l2Capabilities denied;
    denied.openError = EACCES;
    V4l2Capabilities deniedOutput = denied;
    DeviceKeys output = virtualKeys("/dev/video3", "Output only");
    output.udevCapabilities = QStringLiteral(":video_output:");
    const auto entries = v4l2Entries({ { cardKeys("/dev/video2"), denied }, { output, deniedOutput } });
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].accessDenied);
    // The name comes from the udev product, as the card name is empty when the node was not
    // opened.
    EXPECT_EQ(entries[0].localizedName, QStringLiteral("USB3 Video: USB3 Video"));
    EXPECT_EQ(entries[0].node, QStringLiteral("/dev/video2"));
    EXPECT_TRUE(entries[0].modes.empty());
}

// V4L2 and GStreamer name the same raw layouts differently: YUYV becomes YUY2 and YU12 becomes
// I420. Compressed H264 and UVCH get no format, so modes in them are never offered.
TEST(V4l2Fourcc, MapsCapturableFormatsOnly)
{
    EXPECT_EQ(modeFormatForFourcc(QStringLiteral("YUYV"))->pixelFormat, QStringLiteral("YUY2"));
    EXPECT_EQ(modeFormatForFourcc(QStringLiteral("YU12"))->pixelFormat, QStringLiteral("I420"));
    EXPECT_EQ(modeFormatForFourcc(QStringLiteral("MJPG"))->encoding, CaptureEncoding::mjpeg);
    EXPECT_FALSE(modeFormatForFourcc(QStringLiteral("H264")).has_value());
    EXPECT_FALSE(modeFormatForFourcc(QStringLiteral("UVCH")).has_value());
}

// One errno value, the kind it must map to, and the sentence the user then sees.
struct FailureCase {
    int error;
    CaptureFailureKind kind;
    const char* text;
};

class CaptureFailureTable : public ::testing::TestWithParam<FailureCase> { };

TEST_P(CaptureFailureTable, SaysWhatTheUserCanDo)
{
    const CaptureFailureKind kind = failureKindForErrno(GetParam().error);
    EXPECT_EQ(kind, GetParam().kind);
    // Every case passes the same node and the same stream message, so the table shows which of
    // them a kind puts in its text.
    EXPECT_EQ(
        captureFailureText({ kind, QStringLiteral("/dev/video2"), QStringLiteral("Internal data stream error.") }),
        QString::fromUtf8(GetParam().text));
}

// Codes that mean the same to the user share a kind: EACCES and EPERM, ENODEV and ENOENT. The node
// appears just in the permission text, and the stream's own message only for EIO, which has no
// sentence of its own.
INSTANTIATE_TEST_SUITE_P(Table, CaptureFailureTable,
    ::testing::Values(FailureCase{ EBUSY, CaptureFailureKind::busy, "the device is in use by another program" },
        FailureCase{ EACCES, CaptureFailureKind::permission,
            "you don't have permission to use /dev/video2; add yourself to the video group" },
        FailureCase{ EPERM, CaptureFailureKind::permission,
            "you don't have permission to use /dev/video2; add yourself to the video group" },
        FailureCase{ ENODEV, CaptureFailureKind::gone, "the device was disconnected" },
        FailureCase{ ENOENT, CaptureFailureKind::gone, "the device was disconnected" },
        FailureCase{ EIO, CaptureFailureKind::other, "Internal data stream error." }));

} // namespace
