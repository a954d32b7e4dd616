/*
 * Keeps one url on show and schedules a job per show() that remembers its url, so a job left over
 * from a replaced url finds another one in m_url and leaves it alone.
 */
#include "ui/SavedToastFlow.h"

namespace pixmoth::ui {

SavedToastFlow::SavedToastFlow(std::shared_ptr<core::JobScheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(std::move(scheduler))
{
}

void SavedToastFlow::show(const QUrl& url)
{
    if (url.isEmpty())
        return;
    if (m_url != url) {
        m_url = url;
        Q_EMIT urlChanged();
    }
    m_scheduler->schedule(visibleFor, this, [this, url] { hideIfStill(url); });
}

void SavedToastFlow::hideIfStill(const QUrl& url)
{
    if (m_url.isEmpty() || m_url != url)
        return;
    m_url.clear();
    Q_EMIT urlChanged();
}

} // namespace pixmoth::ui
