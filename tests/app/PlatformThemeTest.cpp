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
    struct Case {
        const char* platform;
        const char* chosen;
        const char* desktop;
        bool portal;
        const char* expected;
    };
    const Case cases[] = {
        { "", "", "GNOME", true, "xdgdesktopportal" },
        { "", "", "GNOME", false, "gtk3" },
        { "", "", "ubuntu:GNOME", true, "xdgdesktopportal" },
        { "", "", "XFCE", false, "gtk3" },
        { "", "", "", false, "gtk3" },
        { "", "", "KDE", true, "" },
        { "", "", "kde", false, "" },
        { "", "gtk3", "GNOME", true, "" },
        { "", "xdgdesktopportal", "", false, "" },
        // Only the desktops' window systems get a desktop theme.
        { "xcb", "", "GNOME", false, "gtk3" },
        { "wayland-egl", "", "GNOME", true, "xdgdesktopportal" },
        { "wayland;xcb", "", "XFCE", false, "gtk3" },
        { "offscreen", "", "GNOME", true, "" },
        { "offscreen;xcb", "", "GNOME", false, "" },
        { "vnc:size=800x600", "", "", false, "" },
        { "minimal", "", "XFCE", false, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(preferredPlatformTheme(QString::fromUtf8(c.platform), QString::fromUtf8(c.chosen),
                      QString::fromUtf8(c.desktop), c.portal),
            QString::fromUtf8(c.expected))
            << c.platform << "|" << c.chosen << "|" << c.desktop << "|" << c.portal;
}

TEST(PlatformTheme, PortalIsFoundByItsServiceFile)
{
    QTemporaryDir without;
    QTemporaryDir with;
    ASSERT_TRUE(QDir().mkpath(with.filePath(QStringLiteral("dbus-1/services"))));
    QFile service(with.filePath(QStringLiteral("dbus-1/services/org.freedesktop.portal.Desktop.service")));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    service.close();
    EXPECT_FALSE(desktopPortalInstalled({}));
    EXPECT_FALSE(desktopPortalInstalled({ without.path(), QString() }));
    EXPECT_TRUE(desktopPortalInstalled({ without.path(), with.path() }));
}

} // namespace
