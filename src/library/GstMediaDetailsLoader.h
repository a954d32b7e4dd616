#pragma once

#include "library/MediaDetailsLoader.h"

#include <QThread>
#include <chrono>
#include <memory>

namespace pixmoth::library {

// Duration and thumbnail of each file from one decoding pipeline, on a bounded set of worker
// threads that keep their pipeline between files; results hop back to the thread that asked
// (the main thread, which owns the loader).
class GstMediaDetailsLoader final : public MediaDetailsLoader {
public:
    static constexpr std::chrono::milliseconds defaultFileTimeout{ 10'000 };
    // How long destruction waits for running loads before it leaves them behind.
    static constexpr std::chrono::milliseconds quitWait{ 1'000 };

    // At most that many loads run at once, and never more than the machine's cores; a load that
    // takes longer than fileTimeout gives up and reports nothing found.
    explicit GstMediaDetailsLoader(int maximumConcurrentLoads = QThread::idealThreadCount(),
        std::chrono::milliseconds fileTimeout = defaultFileTimeout);
    // Drops queued loads and stops running ones; their results are dropped.
    ~GstMediaDetailsLoader() override;
    GstMediaDetailsLoader(const GstMediaDetailsLoader&) = delete;
    GstMediaDetailsLoader& operator=(const GstMediaDetailsLoader&) = delete;

    void load(const QUrl& url, QObject* context, DurationHandler onDuration, ThumbnailHandler onThumbnail) override;

    int maximumConcurrentLoads() const { return m_maximumConcurrentLoads; }

    struct Details {
        std::optional<double> duration; // seconds
        QImage thumbnail; // null when no picture could be taken
    };
    // One load, blocking, on a pipeline of its own; for any thread but the main one.
    static Details readDetails(const QUrl& url, std::chrono::milliseconds timeout = defaultFileTimeout);

private:
    struct Shared;
    static void runWorker(std::shared_ptr<Shared> shared);

    int m_maximumConcurrentLoads;
    std::shared_ptr<Shared> m_shared;
};

} // namespace pixmoth::library
