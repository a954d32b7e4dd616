#pragma once

#include "core/Clock.h"

#include <QSettings>
#include <QUrl>
#include <memory>

namespace pixmoth::recording {

// Opens and closes access to a folder the user picked. Calls come in pairs.
class SecurityScope {
public:
    virtual ~SecurityScope() = default;
    virtual void startAccessing(const QUrl& folder) = 0;
    virtual void stopAccessing(const QUrl& folder) = 0;
};

// Folders need no opening here: a picked folder is reachable as it is.
class OpenSecurityScope final : public SecurityScope {
public:
    void startAccessing(const QUrl&) override { }
    void stopAccessing(const QUrl&) override { }
};

// What the recording engine takes from its surroundings: the clock, the stored settings and
// the security scope of picked folders.
class RecordingEnvironment {
public:
    RecordingEnvironment(std::shared_ptr<const core::Clock> clock, std::unique_ptr<QSettings> settings,
        std::shared_ptr<SecurityScope> securityScope);

    // The system clock, the application's settings ("Pixmoth", "Pixmoth Mirror").
    static std::shared_ptr<RecordingEnvironment> standard();

    const core::Clock& clock() const { return *m_clock; }
    QSettings& settings() const { return *m_settings; }
    SecurityScope& securityScope() const { return *m_securityScope; }

private:
    std::shared_ptr<const core::Clock> m_clock;
    std::unique_ptr<QSettings> m_settings;
    std::shared_ptr<SecurityScope> m_securityScope;
};

} // namespace pixmoth::recording
