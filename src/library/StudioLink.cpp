#include "library/StudioLink.h"

#include "core/AppInfo.h"

#include <QPointer>
#include <QUrl>

namespace pixmoth::library {

StudioLink::StudioLink(std::shared_ptr<const core::Clock> clock, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_studioURL(core::studioURL())
    , m_lastSeen(QDateTime::fromMSecsSinceEpoch(0).addYears(-2000))
{
}

bool StudioLink::isFromStudioHost() const
{
    const QString studioHost = m_studioURL.host();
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
    if (newHost != m_host) {
        m_host = newHost;
        Q_EMIT hostChanged();
    }

    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(expiryCheckIntervalMs);
        QPointer<StudioLink> self(this);
        connect(m_timer, &QTimer::timeout, this, [self] {
            if (self)
                self->expireIfStale();
        });
        m_timer->start();
    }
}

void StudioLink::expireIfStale()
{
    const double elapsed = double(m_lastSeen.msecsTo(m_clock->now())) / 1000.0;
    if (elapsed > staleAfterSeconds) {
        m_host.reset();
        Q_EMIT hostChanged();
        if (m_timer) {
            // Called from the timer's own timeout: let it finish before it goes.
            m_timer->stop();
            m_timer->deleteLater();
            m_timer = nullptr;
        }
    }
}

} // namespace pixmoth::library
