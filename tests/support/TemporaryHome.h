#pragma once

#include "core/ScopedEnvironmentVariable.h"

#include <QtGlobal>
#include <QString>
#include <QTemporaryDir>

namespace pixmoth::test {

// A home of its own for one test: HOME and the XDG folders point into a temporary folder
// for the test's lifetime.
class TemporaryHome {
public:
    TemporaryHome() = default;
    Q_DISABLE_COPY_MOVE(TemporaryHome)

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString defaultFolder() const { return m_dir.filePath(QStringLiteral("Videos/Pixmoth Mirror")); }

private:
    QTemporaryDir m_dir;
    // After the folder, so that the environment is back before the folder goes.
    core::ScopedEnvironmentVariable m_home{ "HOME", m_dir.path().toUtf8() };
    core::ScopedEnvironmentVariable m_config{ "XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/.config")).toUtf8() };
    core::ScopedEnvironmentVariable m_data{ "XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/.local/share")).toUtf8() };
    core::ScopedEnvironmentVariable m_cache{ "XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/.cache")).toUtf8() };
};

} // namespace pixmoth::test
