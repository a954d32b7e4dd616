#pragma once

#include <QString>
#include <QStringList>

namespace pixmoth::app {

// The Qt platform theme that gives the desktop's own dialogs (the folder chooser): the XDG
// desktop portal where one can be started, else GTK's. Empty where Qt's own choice is already
// native (KDE), the user chose one with QT_QPA_PLATFORMTHEME, or the window system is not a
// desktop's (offscreen, vnc, ...: a desktop theme there only fails to reach a display).
// `platform` is the one chosen with -platform or QT_QPA_PLATFORM, empty for Qt's default.
QString preferredPlatformTheme(
    const QString& platform, const QString& chosenTheme, const QString& currentDesktop, bool portalInstalled);

// Whether the session bus can start the desktop portal: its service file is in one of the
// data folders (XDG_DATA_DIRS and XDG_DATA_HOME).
bool desktopPortalInstalled(const QStringList& dataDirs);

} // namespace pixmoth::app
