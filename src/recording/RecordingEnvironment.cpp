/*
 * Bundles the clock, settings store and job scheduler that recording code runs on; the clock and
 * scheduler are shared with other holders, while the settings object belongs to the environment
 * alone.
 */
#include "recording/RecordingEnvironment.h"

namespace pixmoth::recording {

RecordingEnvironment::RecordingEnvironment(std::shared_ptr<const core::Clock> clock,
    std::unique_ptr<QSettings> settings, std::shared_ptr<core::JobScheduler> scheduler)
    : m_clock(std::move(clock))
    , m_settings(std::move(settings))
    , m_scheduler(std::move(scheduler))
{
}

std::shared_ptr<RecordingEnvironment> RecordingEnvironment::standard(std::shared_ptr<core::JobScheduler> scheduler)
{
    // QSettings locates its storage by these two names, so changing either leaves previously
    // stored choices behind.
    return std::make_shared<RecordingEnvironment>(core::systemClock(),
        std::make_unique<QSettings>(QStringLiteral("Pixmoth"), QStringLiteral("Pixmoth Mirror")), std::move(scheduler));
}

} // namespace pixmoth::recording
