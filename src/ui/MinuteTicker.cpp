#include "ui/MinuteTicker.h"

namespace pixmoth::ui {

namespace {

// Lands a little after the turn, so the texts read the new minute even if the timer fires early.
constexpr std::chrono::milliseconds slack{ 50 };

} // namespace

MinuteTicker::MinuteTicker(std::shared_ptr<const core::Clock> clock, std::shared_ptr<core::JobScheduler> scheduler, QObject* parent)
    : QObject(parent)
{
    restart(std::move(clock), std::move(scheduler));
}

void MinuteTicker::restart(std::shared_ptr<const core::Clock> clock, std::shared_ptr<core::JobScheduler> scheduler)
{
    m_clock = std::move(clock);
    m_scheduler = std::move(scheduler);
    ++m_generation;
    scheduleNext();
}

void MinuteTicker::scheduleNext()
{
    const QTime time = m_clock->now().time();
    const std::chrono::milliseconds intoMinute{ time.second() * 1000 + time.msec() };
    // Counted again from the clock at every tick: a suspended machine or a changed clock is
    // caught up at the next turn.
    const auto delay = std::chrono::milliseconds{ 60'000 } - intoMinute + slack;
    m_scheduler->schedule(delay, this, [this, generation = m_generation] {
        if (generation != m_generation)
            return;
        scheduleNext();
        Q_EMIT ticked();
    });
}

} // namespace pixmoth::ui
