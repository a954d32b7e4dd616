#pragma once

#include <cstdint>
#include <optional>

namespace pixmoth::capture {

// The times a live source stamps its frames with: the time of the tick each frame stands for,
// on a grid of one period from the first frame, and never less than a period after the last.
// A push that comes late (a busy machine) keeps its tick's time, so frames are never closer than
// a period, which players read as time running backwards. Nanoseconds of running time.
class FrameTimeline {
public:
    explicit FrameTimeline(std::int64_t periodNs)
        : m_period(periodNs)
    {
    }

    // A new schedule (a new epoch, a new period): ticks count from 0 again; the stamps go on rising.
    void restart(std::int64_t periodNs);
    // Forgets the last stamp too, as a source that stopped and starts again does.
    void reset();
    // The stamp of tick `tick` of the schedule, pushed when the running time is `now`.
    std::int64_t stamp(std::uint64_t tick, std::int64_t now);

private:
    std::int64_t m_period;
    std::optional<std::int64_t> m_gridStart; // running time of tick 0
    std::optional<std::int64_t> m_last;
};

} // namespace pixmoth::capture
