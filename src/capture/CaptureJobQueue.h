#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pixmoth::capture {

// One serial worker thread for the capture session's blocking calls: jobs run one at a time,
// in the order they were posted. Destruction runs the jobs still queued, then joins.
class CaptureJobQueue {
public:
    using Job = std::function<void()>;

    CaptureJobQueue();
    ~CaptureJobQueue();
    CaptureJobQueue(const CaptureJobQueue&) = delete;
    CaptureJobQueue& operator=(const CaptureJobQueue&) = delete;

    void post(Job job);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_closing = false;
    std::thread m_thread;
};

} // namespace pixmoth::capture
