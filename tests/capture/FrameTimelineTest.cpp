#include "capture/FrameTimeline.h"

#include <gtest/gtest.h>
#include <vector>

using pixmoth::capture::FrameTimeline;

namespace {

constexpr std::int64_t period = 33'333'333; // 30 frames a second
constexpr std::int64_t ms = 1'000'000;

struct Push {
    std::uint64_t tick;
    std::int64_t now;
};

std::vector<std::int64_t> stamps(FrameTimeline& timeline, const std::vector<Push>& pushes)
{
    std::vector<std::int64_t> result;
    for (const Push& push : pushes)
        result.push_back(timeline.stamp(push.tick, push.now));
    return result;
}

TEST(FrameTimeline, PushesLateOrOnTimeAreStampedWithTheirTicksTime)
{
    const std::int64_t start = 5000 * ms;
    const struct {
        const char* label;
        std::vector<Push> pushes;
        std::vector<std::int64_t> expected;
    } table[] = {
        { "OnTime", { { 0, start }, { 1, start + period }, { 2, start + 2 * period } },
            { start, start + period, start + 2 * period } },
        // A busy machine: the second push comes 17 ms late, the third on time, 16 ms after it.
        { "OneLatePush", { { 0, start }, { 1, start + period + 17 * ms }, { 2, start + 2 * period } },
            { start, start + period, start + 2 * period } },
        // Far behind, the source skips ticks: the frames keep the times of the ticks they are.
        { "SkippedTicks", { { 0, start }, { 1, start + period + 90 * ms }, { 5, start + 5 * period + 2 * ms } },
            { start, start + period, start + 5 * period } },
        // The first push fixes the grid, even when it comes after tick 0.
        { "GridFromTheFirstPush", { { 3, start + 3 * period + 4 * ms }, { 4, start + 4 * period + 20 * ms } },
            { start + 4 * ms + 3 * period, start + 4 * ms + 4 * period } },
    };
    for (const auto& row : table) {
        FrameTimeline timeline(period);
        EXPECT_EQ(stamps(timeline, row.pushes), row.expected) << row.label;
    }
}

TEST(FrameTimeline, ANewScheduleGoesOnRisingAndAResetStartsAnew)
{
    FrameTimeline timeline(period);
    const std::int64_t start = 1000 * ms;
    EXPECT_EQ(timeline.stamp(0, start), start);
    EXPECT_EQ(timeline.stamp(1, start + period), start + period);
    // Another rate from a moment that lies before the last stamp's period is over.
    const std::int64_t faster = period / 2;
    timeline.restart(faster);
    EXPECT_EQ(timeline.stamp(0, start + period + ms), start + period + faster);
    EXPECT_EQ(timeline.stamp(1, start + period + ms + faster), start + period + 2 * faster);
    // A source that stopped and starts on a fresh pipeline: its running time starts at 0 again.
    timeline.reset();
    EXPECT_EQ(timeline.stamp(0, 7 * ms), 7 * ms);
}

} // namespace
