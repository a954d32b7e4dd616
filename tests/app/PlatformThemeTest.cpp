/*
 * Checks how the platform theme and the folder chooser are planned from the window system, the
 * session, the user's own choice, the desktop and the presence of a portal. The plan is a function
 * of its arguments alone, so a table of strings covers it without changing the environment.
 * Whether a portal is installed is a separate question, answered by looking for a service file in
 * a list of data folders, and is tested on temporary folders.
 */
#include "app/PlatformTheme.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::app;

namespace {

TEST(PlatformTheme, NativeDialogsTable)
{
    // The first five fields are the arguments of planPlatformTheme in their order, the last three
    // the plan expected from them. Rows that leave out startDesktop expect it to be empty.
    struct Case {
        const char* platform;
        const char* session;
        const char* chosen;
        const char* desktop;
        bool portal;
        const char* theme;
        bool chooserOnDemand;
        const char* startDesktop = "";
    };
    // An explicit platform outweighs the session: "xcb" in a "wayland" session is planned as X11.
    // Session and desktop names match in any case, as "Wayland" and "kde" show. In startDesktop
    // only the recognised entry of the colon list gets the "X-" prefix, so "ubuntu:GNOME" becomes
    // "ubuntu:X-GNOME" and "X-Cinnamon" becomes "X-X-Cinnamon".
    const Case cases[] = {
        { "", "", "", "GNOME", true, "xdgdesktopportal", false },
        { "", "x11", "", "ubuntu:GNOME", true, "xdgdesktopportal", false },
        // X11 without a portal: Qt's own theme for the desktop, GTK's chooser when it opens.
        { "", "", "", "GNOME", false, "gnome", true, "X-GNOME" },
        { "", "x11", "", "ubuntu:GNOME", false, "gnome", true, "ubuntu:X-GNOME" },
        { "", "", "", "X-Cinnamon", false, "gnome", true, "X-X-Cinnamon" },
        { "", "", "", "Unity", false, "gnome", true, "X-Unity" },
        { "", "", "", "MATE", false, "gnome", true, "X-MATE" },
        { "", "", "", "XFCE", false, "gnome", true, "X-XFCE" },
        { "", "", "", "LXDE", false, "gnome", true, "X-LXDE" },
        { "", "", "", "", false, "generic", true },
        { "", "", "", "sway", false, "generic", true },
        { "", "", "", "Budgie:GNOME", false, "gnome", true, "Budgie:X-GNOME" },
        { "xcb", "wayland", "", "GNOME", false, "gnome", true, "X-GNOME" },
        { "xcb:display=:1", "", "", "", false, "generic", true },
        // Wayland without a portal keeps GTK's theme: its dialogs are the ones placed over the window.
        { "", "wayland", "", "GNOME", false, "gtk3", false },
        { "", "Wayland", "", "", false, "gtk3", false },
        { "wayland-egl", "", "", "GNOME", true, "xdgdesktopportal", false },
        { "wayland;xcb", "", "", "XFCE", false, "gtk3", false },
        // Qt's own choice is native, or the user made one.
        { "", "", "", "KDE", true, "", false },
        { "", "", "", "kde", false, "", false },
        { "", "", "", "LXQt", false, "", false },
        { "", "wayland", "", "KDE", false, "", false },
        { "", "", "gtk3", "GNOME", true, "", false },
        { "", "", "xdgdesktopportal", "", false, "", false },
        { "", "", "generic", "GNOME", false, "", false },
        // Only the desktops' window systems get a desktop theme.
        { "offscreen", "", "", "GNOME", true, "", false },
        { "offscreen;xcb", "x11", "", "GNOME", false, "", false },
        { "vnc:size=800x600", "", "", "", false, "", false },
        { "minimal", "", "", "XFCE", false, "", false },
    };
    for (const Case& c : cases) {
        const ThemePlan plan = planPlatformTheme(QString::fromUtf8(c.platform), QString::fromUtf8(c.session),
            QString::fromUtf8(c.chosen), QString::fromUtf8(c.desktop), c.portal);
        // The rows have no label, so a failure prints all five inputs and the plan they gave.
        EXPECT_EQ(plan, (ThemePlan{ QString::fromUtf8(c.theme), c.chooserOnDemand, QString::fromUtf8(c.startDesktop) }))
            << c.platform << "|" << c.session << "|" << c.chosen << "|" << c.desktop << "|" << c.portal << " gave "
            << plan.theme.toStdString() << " " << plan.desktopFolderChooser << " " << plan.startDesktop.toStdString();
    }
}

TEST(PlatformTheme, PortalIsFoundByItsServiceFile)
{
    QTemporaryDir without;
    QTemporaryDir with;
    // QFile creates the file but not its folders, so they have to exist first.
    ASSERT_TRUE(QDir().mkpath(with.filePath(QStringLiteral("dbus-1/services"))));
    QFile service(with.filePath(QStringLiteral("dbus-1/services/org.freedesktop.portal.Desktop.service")));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    // The file stays empty: it is found by its name and place, not by its contents.
    service.close();
    EXPECT_FALSE(desktopPortalInstalled({}));
    // An empty entry in the list must not count as a folder that holds the service.
    EXPECT_FALSE(desktopPortalInstalled({ without.path(), QString() }));
    // The search goes on past a folder without the file.
    EXPECT_TRUE(desktopPortalInstalled({ without.path(), with.path() }));
}

} // namespace
