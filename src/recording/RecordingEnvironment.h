#pragma once

#include "core/Clock.h"
#include "core/JobScheduler.h"

#include <QSettings>
#include <memory>

namespace pixmoth::recording {

// What the recording engine takes from its surroundings: the clock, the stored settings and the
// scheduler of its delayed jobs. A picked save folder needs no opening or closing here: it is
// reachable as it is.
class RecordingEnvironment {
public:
    RecordingEnvironment(std::shared_ptr<const core::Clock> clock, std::unique_ptr<QSettings> settings,
        std::shared_ptr<core::JobScheduler> scheduler = core::mainThreadScheduler());

    // The system clock, the application's settings ("Pixmoth", "Pixmoth Mirror"), the main
    // thread's event loop.
    static std::shared_ptr<RecordingEnvironment> standard(
        std::shared_ptr<core::JobScheduler> scheduler = core::mainThreadScheduler());

    const core::Clock& clock() const { return *m_clock; }
    QSettings& settings() const { return *m_settings; }
    const std::shared_ptr<core::JobScheduler>& scheduler() const { return m_scheduler; }

private:
    std::shared_ptr<const core::Clock> m_clock;
    std::unique_ptr<QSettings> m_settings;
    std::shared_ptr<core::JobScheduler> m_scheduler;
};

} // namespace pixmoth::recording
