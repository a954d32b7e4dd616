#include "app/PlatformTheme.h"

#include <QFileInfo>

namespace pixmoth::app {

QString preferredPlatformTheme(
    const QString& platform, const QString& chosenTheme, const QString& currentDesktop, bool portalInstalled)
{
    if (!chosenTheme.isEmpty())
        return {};
    // A list ("wayland;xcb") is tried in order; an argument may follow a colon ("vnc:size=800x600").
    const QString first = platform.section(u';', 0, 0).section(u':', 0, 0).trimmed();
    if (!first.isEmpty() && first != QLatin1String("xcb") && !first.startsWith(QLatin1String("wayland")))
        return {};
    const QStringList desktops = currentDesktop.toUpper().split(u':', Qt::SkipEmptyParts);
    if (desktops.contains(QLatin1String("KDE")) || desktops.contains(QLatin1String("LXQT")))
        return {};
    return portalInstalled ? QStringLiteral("xdgdesktopportal") : QStringLiteral("gtk3");
}

bool desktopPortalInstalled(const QStringList& dataDirs)
{
    for (const QString& dir : dataDirs)
        if (!dir.isEmpty()
            && QFileInfo::exists(dir + QStringLiteral("/dbus-1/services/org.freedesktop.portal.Desktop.service")))
            return true;
    return false;
}

} // namespace pixmoth::app
