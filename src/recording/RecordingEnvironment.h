#pragma once

#include "core/Clock.h"

#include <QSettings>
#include <memory>

namespace pixmoth::recording {

// What the recording engine takes from its surroundings: the clock and the stored settings. A
// picked save folder needs no opening or closing here: it is reachable as it is.
class RecordingEnvironment {
public:
    RecordingEnvironment(std::shared_ptr<const core::Clock> clock, std::unique_ptr<QSettings> settings);

    // The system clock, the application's settings ("Pixmoth", "Pixmoth Mirror").
    static std::shared_ptr<RecordingEnvironment> standard();

    const core::Clock& clock() const { return *m_clock; }
    QSettings& settings() const { return *m_settings; }

private:
    std::shared_ptr<const core::Clock> m_clock;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace pixmoth::recording
