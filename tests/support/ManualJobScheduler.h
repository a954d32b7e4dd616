#pragma once

#include "core/JobScheduler.h"

#include <QPointer>
#include <algorithm>
#include <vector>

namespace pixmoth::test {

// Delayed jobs that run only when the test moves time forward, in the order they fall due.
class ManualJobScheduler final : public core::JobScheduler {
public:
    void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> job) override
    {
        m_jobs.push_back({ m_now + delay, m_sequence++, QPointer<QObject>(context), std::move(job) });
    }

    void advance(std::chrono::milliseconds step)
    {
        const auto until = m_now + step;
        while (true) {
            auto next = std::min_element(m_jobs.begin(), m_jobs.end(),
                [](const Job& a, const Job& b) { return a.due != b.due ? a.due < b.due : a.sequence < b.sequence; });
            if (next == m_jobs.end() || next->due > until)
                break;
            Job job = std::move(*next);
            m_jobs.erase(next);
            m_now = job.due;
            if (job.context)
                job.run();
        }
        m_now = until;
    }

    std::size_t pending() const { return m_jobs.size(); }
    // The pending jobs that will still run: their context is alive.
    std::size_t live() const
    {
        return std::size_t(
            std::count_if(m_jobs.begin(), m_jobs.end(), [](const Job& job) { return !job.context.isNull(); }));
    }

private:
    struct Job {
        std::chrono::milliseconds due;
        int sequence;
        QPointer<QObject> context;
        std::function<void()> run;
    };

    std::chrono::milliseconds m_now{ 0 };
    int m_sequence = 0;
    std::vector<Job> m_jobs;
};

} // namespace pixmoth::test
