#include "capture/FrameTimeline.h"

#include <algorithm>

namespace pixmoth::capture {

void FrameTimeline::restart(std::int64_t periodNs)
{
    m_period = periodNs;
    m_gridStart.reset();
}

void FrameTimeline::reset()
{
    m_gridStart.reset();
    m_last.reset();
}

std::int64_t FrameTimeline::stamp(std::uint64_t tick, std::int64_t now)
{
    const std::int64_t sinceStart = std::int64_t(tick) * m_period;
    // The first frame of a schedule fixes the grid: it is stamped with the time it is pushed.
    if (!m_gridStart)
        m_gridStart = std::max<std::int64_t>(0, now - sinceStart);
    std::int64_t stamp = *m_gridStart + sinceStart;
    if (m_last)
        stamp = std::max(stamp, *m_last + m_period);
    m_last = stamp;
    return stamp;
}

} // namespace pixmoth::capture
