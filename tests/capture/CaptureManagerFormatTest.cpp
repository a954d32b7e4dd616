/*
 * Checks how the manager works out frame size and refresh rate, when it reads them again and when
 * it tells listeners. Formats are put on the scripted device and its ports before mirror(), since
 * the start of mirroring is the first read. Later changes reach the manager through a format
 * notification, a direct refreshFormat() call or the delayed second read, which runs when the test
 * moves `jobs` on. The rounding rule is also tested by itself, without a manager.
 */
#include "CaptureManagerTestSupport.h"
#include "capture/FormatTracking.h"

#include <QSignalSpy>
#include <cmath>
#include <limits>

using namespace pixmoth;
using namespace pixmoth::capture;
using namespace pixmoth::test;

namespace {

using PortFormats = std::vector<std::optional<FormatDescription>>;

FormatDescription video(int width, int height)
{
    return { MediaType::video, width, height };
}

struct FormatCase {
    const char* label;
    // One entry per port in the order they are searched; nullopt is a port without a format
    // description.
    PortFormats ports;
    std::optional<FormatDescription> active;
    // Value, timescale and a validity flag: { 1001, 60000, true } is 1001/60000 of a second, a
    // rate of 59.94. An empty {} leaves the rate to the ranges.
    MediaTime minFrameDuration;
    std::vector<FrameRateRange> ranges;
    QSizeF expectedSize;
    qint64 expectedRate;
};

using RefreshFormatTable = CaptureManagerTableTest<FormatCase>;

// Mirrors a device of 100x200 at 30 frames a second.
class FormatChangeTest : public CaptureManagerTest {
protected:
    void SetUp() override
    {
        device = addDevice(QStringLiteral("d"), QStringLiteral("Device"));
        device->setActiveFormat({ video(100, 200), { { 1, 30 } } });
        makeManager();
        mirror(device);
        ASSERT_EQ(manager->frameSize(), QSizeF(100, 200));
    }

    std::shared_ptr<ScriptedDevice> device;
};

} // namespace

TEST_P(RefreshFormatTable, ComputesSizeAndRateWhenTheSessionStarts)
{
    const FormatCase& c = GetParam();
    const auto device = addDevice(QStringLiteral("d"), QStringLiteral("Device"));
    device->setActiveFormat({ c.active, c.ranges });
    device->setActiveVideoMinFrameDuration(c.minFrameDuration);
    layer->setPortFormats(QStringLiteral("d"), c.ports);
    makeManager();

    mirror(device);
    EXPECT_EQ(manager->frameSize(), c.expectedSize);
    EXPECT_EQ(manager->refreshRate(), c.expectedRate);
    EXPECT_EQ(manager->hasRefreshRate(), c.expectedRate > 0);
}

// The size comes from the first port with a video format positive in both directions, else from
// the active format, else it stays 0x0: 800x0 is passed over and 828x1792 wins ahead of 1x1. The
// rate is timescale over value when the duration is valid and above zero, else the largest maximum
// among the ranges. Either is rounded: 59/2 is 29.5 and gives 30, and ranges of 30, 59.94 and 24
// give 60.
INSTANTIATE_TEST_SUITE_P(Rules, RefreshFormatTable,
    ::testing::Values(
        FormatCase{ "port", { video(1170, 2532) }, video(640, 480), { 1, 60, true }, {}, { 1170, 2532 }, 60 },
        FormatCase{ "first positive video port",
            { std::nullopt, FormatDescription{ MediaType::audio, 10, 10 }, video(0, 0), video(800, 0), video(828, 1792),
                video(1, 1) },
            std::nullopt, { 1, 30, true }, {}, { 828, 1792 }, 30 },
        FormatCase{ "active format when ports are empty", { video(0, 0) }, video(1920, 1080), {}, { { 1, 30 } },
            { 1920, 1080 }, 30 },
        FormatCase{ "nothing known keeps zero", { std::nullopt }, video(0, 0), {}, {}, { 0, 0 }, 0 },
        FormatCase{
            "largest range maximum", {}, video(10, 20), {}, { { 1, 30 }, { 1, 59.94 }, { 1, 24 } }, { 10, 20 }, 60 },
        FormatCase{ "invalid duration ignored", {}, std::nullopt, { 1, 120, false }, { { 1, 25 } }, { 0, 0 }, 25 },
        FormatCase{ "zero duration falls back", {}, std::nullopt, { 0, 600, true }, { { 1, 50 } }, { 0, 0 }, 50 },
        FormatCase{ "half rounds up", {}, std::nullopt, { 2, 59, true }, { { 1, 60 } }, { 0, 0 }, 30 },
        FormatCase{ "59.94 from duration", {}, std::nullopt, { 1001, 60000, true }, {}, { 0, 0 }, 60 }),
    [](const auto& info) { return caseName(info); });

TEST(FormatTracking, RoundsHalvesAwayFromZeroAndRejectsWhatDoesNotFit)
{
    // 1e30 is far above the largest qint64, about 9.2e18, so like NaN and infinity it gives 0
    // instead of an undefined conversion.
    const std::vector<std::pair<double, qint64>> table = {
        { 29.5, 30 },
        { 59.94, 60 },
        { 29.49, 29 },
        { 2.5, 3 },
        { -2.5, -3 },
        { 0, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
        { std::numeric_limits<double>::infinity(), 0 },
        { 1e30, 0 },
    };
    for (const auto& [rate, expected] : table)
        EXPECT_EQ(roundedFrameRate(rate), expected) << rate;
}

TEST_F(CaptureManagerTest, UnchangedFormatNotifiesNothingAndChangesNotifyOnce)
{
    const auto device = addDevice(QStringLiteral("d"), QStringLiteral("Device"));
    device->setActiveFormat({ video(1170, 2532), { { 1, 60 } } });
    layer->setPortFormats(QStringLiteral("d"), { video(1170, 2532) });
    makeManager();
    mirror(device);

    // The spies are made after mirroring began, so the notifications of the first read are not
    // counted.
    QSignalSpy size(manager.get(), &CaptureManager::frameSizeChanged);
    QSignalSpy rate(manager.get(), &CaptureManager::refreshRateChanged);
    const auto input = layer->lastInput();
    layer->emitFormatChange(input->port(0));
    manager->refreshFormat();
    EXPECT_EQ(size.count(), 0);
    EXPECT_EQ(rate.count(), 0);

    // The phone rotates: the port renegotiates.
    input->port(0)->setFormatDescription(video(2532, 1170));
    layer->emitFormatChange(input->port(0));
    EXPECT_EQ(manager->frameSize(), QSizeF(2532, 1170));
    EXPECT_EQ(size.count(), 1);
    EXPECT_EQ(rate.count(), 0);

    // The port still states 2532x1170, so the new active format changes just the rate, from 60 to
    // 30, and the size count stays at 1.
    device->setActiveFormat({ video(2532, 1170), { { 1, 30 } } });
    layer->emitFormatChange(input->port(0));
    EXPECT_EQ(manager->refreshRate(), 30);
    EXPECT_EQ(size.count(), 1);
    EXPECT_EQ(rate.count(), 1);

    // Both sources without a size: the last known size stays.
    input->port(0)->setFormatDescription(std::nullopt);
    device->setActiveFormat({ video(0, 0), { { 1, 30 } } });
    layer->emitFormatChange(input->port(0));
    EXPECT_EQ(manager->frameSize(), QSizeF(2532, 1170));
    EXPECT_EQ(size.count(), 1);
}

TEST_F(FormatChangeTest, FormatChangesOfOtherInputsAreIgnored)
{
    // Both size and rate differ from the mirrored 100x200 at 30, so a refresh set off by the wrong
    // input would show.
    device->setActiveFormat({ video(300, 400), { { 1, 60 } } });
    // A port of an equal but different input object, and a notification without a port.
    ScriptedDeviceInput other(device, { video(300, 400) });
    layer->emitFormatChange(other.port(0));
    layer->emitFormatChange(nullptr);
    EXPECT_EQ(manager->frameSize(), QSizeF(100, 200));
    EXPECT_EQ(manager->refreshRate(), 30);
}

TEST_F(FormatChangeTest, FormatIsReadAgainOneSecondAfterTheStart)
{
    // No notification: only the second look after the start finds the new size.
    device->setActiveFormat({ video(1170, 2532), { { 1, 60 } } });
    // mirror() does not move the job clock, so the full delay is still to run: one millisecond
    // short of it nothing changes, and the next one sets the read off.
    jobs->advance(std::chrono::milliseconds(CaptureManager::formatRecheckDelayMs - 1));
    EXPECT_EQ(manager->frameSize(), QSizeF(100, 200));
    jobs->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(manager->frameSize(), QSizeF(1170, 2532));
    EXPECT_EQ(manager->refreshRate(), 60);
}

TEST_F(CaptureManagerTest, RefreshFormatWithoutAnInputDoesNothing)
{
    makeManager();
    QSignalSpy size(manager.get(), &CaptureManager::frameSizeChanged);
    manager->refreshFormat();
    EXPECT_EQ(size.count(), 0);
    EXPECT_EQ(manager->frameSize(), QSizeF(0, 0));
}
