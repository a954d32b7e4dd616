#pragma once

#include "capture/gst/GstRef.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gst/gst.h>
#include <mutex>
#include <thread>

namespace pixmoth::capture::gst {

// An appsrc fed by a thread of its own while it is started, and the life it shares with every
// such source: start, stop, a failure reported as the element's error, the end of the thread.
// The owner's feeding loop runs on that thread with mutex() held and waits only through this
// object, so that a stop, a failure or the end wakes it at once; the owner guards its own state
// with the same mutex. start, stop, fail and wake are safe to call from any thread.
class AppSourceFeed {
public:
    using Lock = std::unique_lock<std::mutex>;

    // `appsrc` may be null (its plugin is missing); the source then never pushes.
    explicit AppSourceFeed(GstRef<GstElement> appsrc);
    ~AppSourceFeed();
    AppSourceFeed(const AppSourceFeed&) = delete;
    AppSourceFeed& operator=(const AppSourceFeed&) = delete;

    GstElement* element() const { return m_appsrc.get(); }

    // Runs `feed` once on the feeding thread, with the lock held; it returns when waitForStart
    // says the feed is over.
    void launch(std::function<void(Lock&)> feed);
    // Ends the feed and waits for its thread; an owner whose loop reads its members calls this
    // before they go.
    void finish();

    // Buffers flow only between start and stop (the pipeline is playing then).
    void start();
    void stop();
    // The source went away: stop and report it on the bus as the element's error. A later start
    // reports it again, since the source is still gone.
    void fail(const QString& message);

    std::mutex& mutex() const { return m_mutex; }
    // Makes the feeding thread look again at the owner's state.
    void wake() { m_wake.notify_all(); }

    // On the feeding thread, with the lock held.
    // Waits until started; false once the feed is over.
    bool waitForStart(Lock& lock);
    // Started, and the feed is not over.
    bool feeding() const { return m_active && !m_quit; }
    // Waits until `due`, and no longer than feeding() holds and `interrupted()` does not.
    template <typename TimePoint, typename Interrupted>
    void waitUntil(Lock& lock, TimePoint due, Interrupted interrupted)
    {
        m_wake.wait_until(lock, due, [&] { return !feeding() || interrupted(); });
    }
    void waitFor(Lock& lock, std::chrono::nanoseconds span);
    // Pushes without the lock held, since downstream may take its time; true when accepted.
    bool push(Lock& lock, GstRef<GstBuffer> buffer);

private:
    GstRef<GstElement> m_appsrc;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_active = false;
    bool m_failed = false;
    QString m_failure;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace pixmoth::capture::gst
