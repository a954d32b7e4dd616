#pragma once

#include "core/Clock.h"
#include "core/JobScheduler.h"

#include <QObject>
#include <memory>

namespace pixmoth::ui {

// Signals each turn of the wall clock's minute, midnight included, so that texts which depend on
// the time of day ("5 minutes ago", "Yesterday") can age.
class MinuteTicker : public QObject {
    Q_OBJECT

public:
    MinuteTicker(
        std::shared_ptr<const core::Clock> clock, std::shared_ptr<core::JobScheduler> scheduler, QObject* parent = nullptr);

    // Starts over with another clock or scheduler; ticks already scheduled are dropped.
    void restart(std::shared_ptr<const core::Clock> clock, std::shared_ptr<core::JobScheduler> scheduler);

    const core::Clock& clock() const { return *m_clock; }

Q_SIGNALS:
    void ticked();

private:
    void scheduleNext();

    std::shared_ptr<const core::Clock> m_clock;
    std::shared_ptr<core::JobScheduler> m_scheduler;
    quint64 m_generation = 0;
};

} // namespace pixmoth::ui
