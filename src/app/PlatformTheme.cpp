/*
 * Plans the platform theme from strings passed in, without reading the environment itself, and
 * checks the disk for the portal's service file. The checks run from the strongest reason to the
 * weakest: the user's theme, the window system, the desktop, the portal, then the fallbacks for
 * Wayland and X11.
 */
#include "app/PlatformTheme.h"

#include <QFileInfo>

namespace pixmoth::app {

ThemePlan planPlatformTheme(const QString& platform, const QString& sessionType, const QString& chosenTheme,
    const QString& currentDesktop, bool portalInstalled)
{
    if (!chosenTheme.isEmpty())
        return {};
    // A list ("wayland;xcb") is tried in order; an argument may follow a colon ("vnc:size=800x600").
    QString first = platform.section(u';', 0, 0).section(u':', 0, 0).trimmed();
    if (first.isEmpty())
        first = sessionType.trimmed().toLower() == QLatin1String("wayland") ? QStringLiteral("wayland")
                                                                            : QStringLiteral("xcb");
    // A prefix test, so that variants such as "wayland-egl" count too.
    const bool wayland = first.startsWith(QLatin1String("wayland"));
    if (first != QLatin1String("xcb") && !wayland)
        return {};
    const QStringList desktops = currentDesktop.toUpper().split(u':', Qt::SkipEmptyParts);
    if (desktops.contains(QLatin1String("KDE")) || desktops.contains(QLatin1String("LXQT")))
        return {};
    if (portalInstalled)
        return { QStringLiteral("xdgdesktopportal"), false, {} };
    if (wayland)
        return { QStringLiteral("gtk3"), false, {} };
    // What Qt falls back to where its GTK theme is missing.
    static const QStringList gtkBased{ QStringLiteral("GNOME"), QStringLiteral("X-CINNAMON"), QStringLiteral("UNITY"),
        QStringLiteral("MATE"), QStringLiteral("XFCE"), QStringLiteral("LXDE") };
    // Split again from the original value, since the user's spelling is kept in what Qt sees:
    // "ubuntu:GNOME" becomes "ubuntu:X-GNOME", with the order unchanged.
    QStringList hidden = currentDesktop.split(u':', Qt::SkipEmptyParts);
    bool gtkDesktop = false;
    for (QString& desktop : hidden)
        if (gtkBased.contains(desktop.toUpper())) {
            desktop.prepend(QLatin1String("X-"));
            gtkDesktop = true;
        }
    if (gtkDesktop)
        return { QStringLiteral("gnome"), true, hidden.join(u':') };
    // No name had to be hidden, so the desktop variable stays as it is.
    return { QStringLiteral("generic"), true, {} };
}

bool desktopPortalInstalled(const QStringList& dataDirs)
{
    // An empty entry is skipped because it would turn into a path starting at the root folder.
    for (const QString& dir : dataDirs)
        if (!dir.isEmpty()
            && QFileInfo::exists(dir + QStringLiteral("/dbus-1/services/org.freedesktop.portal.Desktop.service")))
            return true;
    return false;
}

} // namespace pixmoth::app
