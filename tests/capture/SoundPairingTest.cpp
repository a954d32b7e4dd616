/*
 * Checks which sound source is paired with a video device, judged mostly by the USB port both hang
 * on. One parameterized test takes a table of cases: it gives a video device and a list of sources
 * to pairedSoundSource, then compares the id at the returned index with the expected one, or
 * expects no index at all. The cases share constant descriptions of two capture cards, a webcam
 * and a computer's own sound card. A separate test covers the two helpers that cut a bus path or a
 * sysfs path down to the USB port or device.
 */
#include "capture/sound/SoundPairing.h"

#include <gtest/gtest.h>

using namespace pixmoth::capture::sound;

namespace {

const QString cardVideoPath = QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0");
const QString cardSysfs = QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/video4linux/video0");

// The defaults leave the sysfs path empty and the class "sound", so a case spells out just the
// facts it turns on.
SoundSourceFacts source(const char* id, const char* busPath, const char* sysfs = "", const char* deviceClass = "sound")
{
    return { QString::fromLatin1(id), QString::fromLatin1(id) + QStringLiteral(" name"),
        QString::fromLatin1(deviceClass), QString::fromLatin1(busPath), QString::fromLatin1(sysfs) };
}

struct PairingCase {
    // Streamed into the failure messages, because the generated test names carry nothing but the
    // case's index.
    const char* what;
    VideoDeviceFacts video;
    std::vector<SoundSourceFacts> sources;
    // The id of the paired source; empty for none.
    const char* expected;
};

class SoundPairing : public ::testing::TestWithParam<PairingCase> { };

TEST_P(SoundPairing, FindsTheSoundOfTheSamePhysicalDevice)
{
    const PairingCase& c = GetParam();
    // The result is an index into c.sources, so the id has to be looked up there.
    const std::optional<std::size_t> paired = pairedSoundSource(c.video, c.sources);
    if (*c.expected == '\0') {
        // The streamed text is evaluated only when the expectation fails, so *paired is read only
        // when it holds a value.
        EXPECT_FALSE(paired.has_value()) << c.what << ": paired with " << c.sources[*paired].id.toStdString();
        return;
    }
    // The assertion ends the test here when nothing was paired; the next line would otherwise
    // dereference an empty optional.
    ASSERT_TRUE(paired.has_value()) << c.what;
    EXPECT_EQ(c.sources[*paired].id.toStdString(), c.expected) << c.what;
}

const VideoDeviceFacts card{ QStringLiteral("USB3 Video"), cardVideoPath, cardSysfs };
// It has the same name as the first card and differs only in its paths, port 4 instead of 2, so
// the name can't tell the two apart.
const VideoDeviceFacts secondCard{ QStringLiteral("USB3 Video"), QStringLiteral("pci-0000:00:14.0-usb-0:4:1.0"),
    QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/video4linux/video2") };
// Its microphone in the table shares port 3 with it and is still expected to stay unpaired: a
// common port alone is not enough, the kind of video device counts too.
const VideoDeviceFacts webcam{ QStringLiteral("HD Pro Webcam C920"), QStringLiteral("pci-0000:00:14.0-usb-0:3:1.0"),
    QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/video4linux/video4") };

// The computer's own sound card and what it plays, present on every machine.
const SoundSourceFacts builtIn = source(
    "alsa_input.pci-0000_00_1f.3.analog-stereo", "pci-0000:00:1f.3", "/devices/pci0000:00/0000:00:1f.3/sound/card0");
// It has the same bus path and sysfs path as builtIn; the id and the class "monitor" set it apart.
const SoundSourceFacts builtInMonitor = source("alsa_output.pci-0000_00_1f.3.analog-stereo.monitor", "pci-0000:00:1f.3",
    "/devices/pci0000:00/0000:00:1f.3/sound/card0", "monitor");

// The cases with two candidates list the wrong source first, or swap the wanted device over the
// same list, so taking the first source would fail. Sources without a sysfs path must match by bus
// path, and those with an empty bus path by sysfs. The last case holds empty facts on both sides:
// two empty paths are equal but must not count as a match. The lambda names cases by index because
// gtest allows no spaces or punctuation in test names.
INSTANTIATE_TEST_SUITE_P(Table, SoundPairing,
    ::testing::Values(
        PairingCase{ "card with audio", card,
            { builtInMonitor, builtIn,
                source("alsa_input.usb-MACROSILICON_USB3_Video-02.analog-stereo", "pci-0000:00:14.0-usb-0:2:1.2",
                    "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.2/sound/card1") },
            "alsa_input.usb-MACROSILICON_USB3_Video-02.analog-stereo" },
        PairingCase{ "card without audio", card, { builtInMonitor, builtIn }, "" },
        PairingCase{ "no sound server", card, {}, "" },
        PairingCase{ "two cards, the first", card,
            { source("second", "pci-0000:00:14.0-usb-0:4:1.2"), source("first", "pci-0000:00:14.0-usb-0:2:1.2") },
            "first" },
        PairingCase{ "two cards, the second", secondCard,
            { source("second", "pci-0000:00:14.0-usb-0:4:1.2"), source("first", "pci-0000:00:14.0-usb-0:2:1.2") },
            "second" },
        PairingCase{ "a webcam's microphone stays unpaired", webcam,
            { builtIn,
                source("alsa_input.usb-046d_HD_Pro_Webcam_C920-02.analog-stereo", "pci-0000:00:14.0-usb-0:3:1.2",
                    "/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.2/sound/card2") },
            "" },
        PairingCase{ "a named camera too",
            { QStringLiteral("Integrated Camera: Integrated C"), QStringLiteral("pci-0000:00:14.0-usb-0:5:1.0"), {} },
            { source("mic", "pci-0000:00:14.0-usb-0:5:1.2") }, "" },
        PairingCase{ "the card's monitor source is skipped, its input taken", card,
            { source("alsa_output.usb-card.monitor", "pci-0000:00:14.0-usb-0:2:1.1", "", "monitor"),
                source("alsa_input.usb-card", "pci-0000:00:14.0-usb-0:2:1.2") },
            "alsa_input.usb-card" },
        PairingCase{ "a monitor named so, whatever its class", card,
            { source("alsa_output.usb-card.analog-stereo.monitor", "pci-0000:00:14.0-usb-0:2:1.1", "", "") }, "" },
        PairingCase{ "USB revision in the bus path", card, { source("pipewire", "pci-0000:00:14.0-usbv3-0:2:1.2") },
            "pipewire" },
        PairingCase{
            "bus path without an interface", card, { source("port-only", "pci-0000:00:14.0-usb-0:2") }, "port-only" },
        PairingCase{
            "spaces around the bus path", card, { source("spaced", "  pci-0000:00:14.0-usb-0:2:1.3 ") }, "spaced" },
        PairingCase{ "a card behind a hub is not its hub's neighbour",
            { QStringLiteral("USB3 Video"), QStringLiteral("pci-0000:00:14.0-usb-0:2.1:1.0"), {} },
            { source("neighbour", "pci-0000:00:14.0-usb-0:2.2:1.2"), source("own", "pci-0000:00:14.0-usb-0:2.1:1.2") },
            "own" },
        PairingCase{ "no bus path: the common USB parent in sysfs", card,
            { source("other", "", "/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.2/sound/card3"),
                source("same-parent", "", "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.2/sound/card1") },
            "same-parent" },
        PairingCase{ "sysfs path with /sys and a trailing slash", { QStringLiteral("USB3 Video"), {}, cardSysfs },
            { source("sys", "", "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.2/sound/card1/") }, "sys" },
        PairingCase{ "a PCI sound card never pairs with a USB video device by sysfs",
            { QStringLiteral("USB3 Video"), {}, cardSysfs }, { builtIn }, "" },
        PairingCase{ "a video device that tells nothing pairs with nothing", { QStringLiteral("USB3 Video"), {}, {} },
            { builtIn, source("empty", "") }, "" }),
    [](const ::testing::TestParamInfo<PairingCase>& info) { return "case" + std::to_string(info.index); });

TEST(SoundPairingParts, BusPathsLoseOnlyTheirUsbInterface)
{
    EXPECT_EQ(usbPortOf(QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0")), QStringLiteral("pci-0000:00:14.0-usb-0:2"));
    // The revision in "usbv2" goes as well, so paths written with and without it compare equal.
    // The hub port 2.4 stays whole; cut to 2, it would merge all the devices behind one hub.
    EXPECT_EQ(
        usbPortOf(QStringLiteral("pci-0000:00:14.0-usbv2-0:2.4:1.2")), QStringLiteral("pci-0000:00:14.0-usb-0:2.4"));
    // A path without a USB part comes back unchanged, while usbDeviceOf below answers such a path
    // with an empty string.
    EXPECT_EQ(usbPortOf(QStringLiteral("pci-0000:00:1f.3")), QStringLiteral("pci-0000:00:1f.3"));
    EXPECT_EQ(usbPortOf(QString()), QString());
    // The /sys prefix is dropped too, which lets a path with it match one that starts at /devices.
    EXPECT_EQ(usbDeviceOf(cardSysfs), QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/1-2"));
    EXPECT_EQ(usbDeviceOf(QStringLiteral("/devices/pci0000:00/0000:00:1f.3/sound/card0")), QString());
}

} // namespace
