#pragma once

#include "core/JobScheduler.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace pixmoth::core {

// One pending job on a JobScheduler, the way a single-shot timer is used: starting it again
// replaces the pending job, stopping or destroying it drops it. Main thread.
class DelayedJob {
public:
    explicit DelayedJob(std::shared_ptr<JobScheduler> scheduler = mainThreadScheduler())
        : m_scheduler(std::move(scheduler))
    {
    }

    void start(std::chrono::milliseconds delay, std::function<void()> job)
    {
        // The scheduler drops a job whose context is gone: a new context per start.
        m_pending = std::make_unique<QObject>();
        m_scheduler->schedule(delay, m_pending.get(), [this, job = std::move(job)] {
            m_pending.reset();
            job();
        });
    }
    void stop() { m_pending.reset(); }
    bool isPending() const { return m_pending != nullptr; }

private:
    std::shared_ptr<JobScheduler> m_scheduler;
    std::unique_ptr<QObject> m_pending;
};

} // namespace pixmoth::core
