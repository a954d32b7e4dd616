/*
 * The constructor remembers HOME and three XDG variables and then points them into the temporary
 * folder; the destructor puts the remembered state back.
 */
#include "support/TemporaryHome.h"

#include <QtGlobal>

namespace pixmoth::test {

TemporaryHome::TemporaryHome()
{
    for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" }) {
        m_saved[name] = qgetenv(name);
        // qgetenv gives an empty array for an unset variable and an empty one alike; this flag
        // tells them apart at restore.
        m_wasSet[name] = qEnvironmentVariableIsSet(name);
    }
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/.cache")).toUtf8());
}

TemporaryHome::~TemporaryHome()
{
    for (const auto& [name, value] : m_saved) {
        if (m_wasSet[name])
            qputenv(name.c_str(), value);
        else
            qunsetenv(name.c_str());
    }
}

} // namespace pixmoth::test
