#pragma once

#include "library/MediaDetailsLoader.h"

#include <QThread>
#include <QThreadPool>
#include <memory>

namespace pixmoth {

// Durations through GstDiscoverer and thumbnails through a decoding pipeline, on a bounded
// pool of worker threads; results hop back to the thread that asked.
class GstMediaDetailsLoader final : public MediaDetailsLoader {
public:
    // At most that many loads run at once, and never more than the machine's cores.
    explicit GstMediaDetailsLoader(int maximumConcurrentLoads = QThread::idealThreadCount());
    // Waits for running loads; their results are dropped.
    ~GstMediaDetailsLoader() override;
    GstMediaDetailsLoader(const GstMediaDetailsLoader&) = delete;
    GstMediaDetailsLoader& operator=(const GstMediaDetailsLoader&) = delete;

    void load(const QUrl& url, QObject* context, DurationHandler onDuration, ThumbnailHandler onThumbnail) override;

    int maximumConcurrentLoads() const { return m_pool.maxThreadCount(); }

    // Blocking steps of one load, for any thread but the main one.
    static std::optional<double> readDuration(const QUrl& url);
    static QImage grabThumbnail(const QUrl& url);

private:
    // Lives on the constructing thread; delivers results there.
    std::unique_ptr<QObject> m_relay;
    QThreadPool m_pool;
};

} // namespace pixmoth
