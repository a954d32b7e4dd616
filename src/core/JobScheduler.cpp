/*
 * Runs delayed jobs through single-shot timers. One scheduler, built on first use, is shared by
 * every caller, and the timer's context decides whether a job still runs.
 */
#include "core/JobScheduler.h"

#include <QTimer>

namespace pixmoth::core {

namespace {

class TimerJobScheduler final : public JobScheduler {
public:
    void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> job) override
    {
        QTimer::singleShot(delay, context, std::move(job));
    }
};

} // namespace

std::shared_ptr<JobScheduler> mainThreadScheduler()
{
    static const auto scheduler = std::make_shared<TimerJobScheduler>();
    return scheduler;
}

} // namespace pixmoth::core
