/*
 * Remembers the host that last polled and forgets it once the polls stop. markSeen() stores the
 * time and host and starts a repeating check, which clears the host and ends itself when the last
 * poll is too old.
 */
#include "library/StudioLink.h"

#include "core/AppInfo.h"

#include <QUrl>

namespace pixmoth::library {

StudioLink::StudioLink(
    std::shared_ptr<const core::Clock> clock, std::shared_ptr<core::JobScheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_studioURL(core::studioURL())
    , m_lastSeen(QDateTime::fromMSecsSinceEpoch(0).addYears(-2000))
    , m_expiryCheck(std::move(scheduler))
{
}

bool StudioLink::isFromStudioHost() const
{
    const QString studioHost = m_studioURL.host();
    // Without the empty check, having no host yet would match a studio URL that has none.
    return !studioHost.isEmpty() && hostText() == studioHost;
}

void StudioLink::setStudioURL(const QUrl& url)
{
    m_studioURL = url;
}

void StudioLink::setServiceProblem(const QString& problem)
{
    if (problem == m_serviceProblem)
        return;
    m_serviceProblem = problem;
    Q_EMIT serviceProblemChanged();
}

void StudioLink::markSeen(const QString& origin)
{
    m_lastSeen = m_clock->now();

    const QUrl url(origin, QUrl::StrictMode);
    std::optional<QString> newHost;
    if (url.isValid() && !url.host().isEmpty())
        newHost = url.host();
    // An origin without a usable host still counts as a poll, but clears the host.
    if (newHost != m_host) {
        m_host = newHost;
        Q_EMIT hostChanged();
    }

    if (!m_expiryCheck.isPending())
        scheduleExpiryCheck();
}

void StudioLink::scheduleExpiryCheck()
{
    m_expiryCheck.start(std::chrono::milliseconds(expiryCheckIntervalMs), [this] {
        // The next one first: a link gone stale stops it.
        scheduleExpiryCheck();
        expireIfStale();
    });
}

void StudioLink::expireIfStale()
{
    const double elapsed = double(m_lastSeen.msecsTo(m_clock->now())) / 1000.0;
    // A poll 6.0 s old still counts; at 6.1 s the host is dropped.
    if (elapsed > staleAfterSeconds) {
        m_host.reset();
        m_expiryCheck.stop();
        Q_EMIT hostChanged();
    }
}

} // namespace pixmoth::library
