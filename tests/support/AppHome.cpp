/*
 * Builds the folder tree of one throwaway home and hands out an environment that points programs
 * at it; the tree is gone once the object is destroyed, so a program using it has to end first.
 */
#include "support/AppHome.h"

#include <QDir>
#include <QFile>

namespace pixmoth::test {

AppHome::AppHome()
{
    const QDir home(m_dir.path());
    for (const char* folder : { "config", "data", "cache", "runtime", "tmp" })
        home.mkpath(QString::fromLatin1(folder));
    // The runtime folder is its owner's alone, or Qt complains about it.
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Starts from this process's own variables, so PATH and the like stay; insert replaces the few
// that must not lead to the user's real folders.
QProcessEnvironment AppHome::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("TMPDIR"), filePath(QStringLiteral("tmp")));
    return environment;
}

} // namespace pixmoth::test
