#pragma once

#include "core/Clock.h"
#include "core/DelayedJob.h"

#include <QObject>
#include <QUrl>
#include <memory>
#include <optional>

namespace pixmoth::library {

// Whether the companion studio is polling right now, and from which host.
class StudioLink : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString host READ hostText NOTIFY hostChanged)
    Q_PROPERTY(bool connected READ isConnected NOTIFY hostChanged)
    // The polling comes from the studio's own host, which the window need not name.
    Q_PROPERTY(bool fromStudioHost READ isFromStudioHost NOTIFY hostChanged)
    // Why the studio may not reach the app (the service could not listen on an address); empty when it can.
    Q_PROPERTY(QString serviceProblem READ serviceProblem NOTIFY serviceProblemChanged)

public:
    static constexpr int expiryCheckIntervalMs = 2000;
    static constexpr double staleAfterSeconds = 6.0;

    explicit StudioLink(std::shared_ptr<const core::Clock> clock = core::systemClock(),
        std::shared_ptr<core::JobScheduler> scheduler = core::mainThreadScheduler(), QObject* parent = nullptr);

    const std::optional<QString>& host() const { return m_host; }
    QString hostText() const { return m_host.value_or(QString()); }
    bool isConnected() const { return m_host.has_value(); }
    bool isFromStudioHost() const;
    // The studio's address, core::studioURL() unless a test gives another before any host is seen.
    void setStudioURL(const QUrl& url);
    bool isTimerRunning() const { return m_expiryCheck.isPending(); }

    void markSeen(const QString& origin);

    QString serviceProblem() const { return m_serviceProblem; }
    void setServiceProblem(const QString& problem);
    void expireIfStale();

Q_SIGNALS:
    // Emitted on every assignment of the host, also when it stays none.
    void hostChanged();
    void serviceProblemChanged();

private:
    void scheduleExpiryCheck();

    std::shared_ptr<const core::Clock> m_clock;
    std::optional<QString> m_host;
    QUrl m_studioURL;
    QDateTime m_lastSeen;
    // Every expiry check interval while a host is seen.
    core::DelayedJob m_expiryCheck;
    QString m_serviceProblem;
};

} // namespace pixmoth::library
