/*
 * Runs posted jobs on one thread: post() appends under the mutex and wakes run(), which takes from
 * the front until the queue is both closing and empty.
 */
#include "capture/CaptureJobQueue.h"

namespace pixmoth::capture {

CaptureJobQueue::CaptureJobQueue()
    : m_thread([this] { run(); })
{
}

CaptureJobQueue::~CaptureJobQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CaptureJobQueue::post(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void CaptureJobQueue::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Called with the mutex released, so a long job doesn't hold up post().
        job();
    }
}

} // namespace pixmoth::capture
