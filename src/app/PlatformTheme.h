#pragma once

#include <QString>
#include <QStringList>

namespace pixmoth::app {

// How the window gets the desktop's own folder chooser.
struct ThemePlan {
    // The Qt platform theme to set before the application starts; empty: Qt's own choice.
    QString theme;
    // Whether the chooser is GTK's, loaded the first time it opens (ui/DesktopFolderChooser)
    // rather than given by the theme.
    bool desktopFolderChooser = false;
    // What Qt is to see as XDG_CURRENT_DESKTOP while it starts, the user's value coming back once
    // it has; empty: the user's all along. Qt tries its GTK theme before the one named wherever the
    // desktop is one it counts as GTK-based, so those names are hidden from it then ("GNOME" reads
    // "X-GNOME").
    QString startDesktop;

    bool operator==(const ThemePlan&) const = default;
};

// The XDG desktop portal where one can be started. On X11 without it, Qt's own theme for the
// desktop (GTK's start costs a third of the window's) and GTK's chooser on demand; on Wayland
// without it, GTK's theme, whose dialogs are the only ones there that the compositor places over
// the window. Nothing where Qt's own choice is already native (KDE, LXQt), the user chose a
// theme with QT_QPA_PLATFORMTHEME, or the window system is not a desktop's (offscreen, vnc, ...).
// `platform` is the one chosen with -platform or QT_QPA_PLATFORM, empty for Qt's default, which
// follows `sessionType` (XDG_SESSION_TYPE).
ThemePlan planPlatformTheme(const QString& platform, const QString& sessionType, const QString& chosenTheme,
    const QString& currentDesktop, bool portalInstalled);

// Whether the session bus can start the desktop portal: its service file is in one of the
// data folders (XDG_DATA_DIRS and XDG_DATA_HOME).
bool desktopPortalInstalled(const QStringList& dataDirs);

} // namespace pixmoth::app
