#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace pixmoth::core {

// Runs a job on the main thread after a delay; injectable so that delays are testable without waiting.
class JobScheduler {
public:
    virtual ~JobScheduler() = default;
    // The job is dropped when `context` is destroyed first.
    virtual void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> job) = 0;
};

// Delayed jobs on the main thread's event loop.
std::shared_ptr<JobScheduler> mainThreadScheduler();

} // namespace pixmoth::core
