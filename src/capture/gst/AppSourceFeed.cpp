/*
 * Gives an owner's loop a thread that sleeps until the source is started and feeds buffers to an
 * appsrc. One mutex guards the active, failed and quit flags; the methods that change them notify
 * after unlocking, so a waiting loop looks again. launch() comes first, start() and stop() may
 * then alternate, and finish() is final.
 */
#include "capture/gst/AppSourceFeed.h"

#include <gst/app/gstappsrc.h>
#include <utility>

namespace pixmoth::capture::gst {

namespace {

void postError(GstElement* appsrc, const QString& message)
{
    const QByteArray text = message.toUtf8();
    GST_ELEMENT_ERROR(appsrc, RESOURCE, NOT_FOUND, ("%s", text.constData()), (nullptr));
}

} // namespace

AppSourceFeed::AppSourceFeed(GstRef<GstElement> appsrc)
    : m_appsrc(std::move(appsrc))
{
}

AppSourceFeed::~AppSourceFeed()
{
    finish();
}

void AppSourceFeed::launch(std::function<void(Lock&)> feed)
{
    m_thread = std::thread([this, feed = std::move(feed)] {
        Lock lock(m_mutex);
        feed(lock);
    });
}

void AppSourceFeed::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    // Nothing is left to join if launch() never ran or the owner already called finish() before
    // the destructor does.
    if (m_thread.joinable())
        m_thread.join();
}

void AppSourceFeed::start()
{
    bool failed = false;
    QString failure;
    {
        std::lock_guard lock(m_mutex);
        failed = m_failed;
        failure = m_failure;
        m_active = !m_failed;
    }
    m_wake.notify_all();
    if (failed && m_appsrc)
        postError(m_appsrc.get(), failure);
}

void AppSourceFeed::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_active = false;
    }
    m_wake.notify_all();
}

void AppSourceFeed::fail(const QString& message)
{
    bool wasActive = false;
    {
        std::lock_guard lock(m_mutex);
        // A source that is not started posts nothing now; start() posts the kept message later.
        wasActive = m_active;
        m_active = false;
        m_failed = true;
        m_failure = message;
    }
    m_wake.notify_all();
    if (wasActive && m_appsrc)
        postError(m_appsrc.get(), message);
}

bool AppSourceFeed::waitForStart(Lock& lock)
{
    m_wake.wait(lock, [this] { return m_quit || m_active; });
    return !m_quit;
}

void AppSourceFeed::waitFor(Lock& lock, std::chrono::nanoseconds span)
{
    m_wake.wait_for(lock, span, [this] { return !feeding(); });
}

bool AppSourceFeed::push(Lock& lock, GstRef<GstBuffer> buffer)
{
    // The owner's state may change while the lock is open, so the loop must read it anew
    // afterwards.
    lock.unlock();
    const GstFlowReturn flow = gst_app_src_push_buffer(GST_APP_SRC(m_appsrc.get()), buffer.release());
    lock.lock();
    return flow == GST_FLOW_OK;
}

} // namespace pixmoth::capture::gst
