#pragma once

#include <QFont>
#include <QString>

struct xcb_connection_t;

namespace pixmoth::app {

// A font as GTK describes one ("Cantarell 11", "Noto Sans 10.5", "Sans 12px"): the family
// before the last space, the size after it, in points unless it ends in "px". Without a size:
// GTK's default of 10 points.
QFont fontFromDescription(const QString& description);

// The desktop's interface font, as GTK applications get it, for where the app starts without
// GTK's platform theme: the "Gtk/FontName" the desktop's settings manager publishes (XSETTINGS)
// on `screen`, else GTK's own default, "Sans 10".
QFont gtkDesktopFont(xcb_connection_t* connection, int screen);

// The screen number a DISPLAY value names (":1.2" is screen 2); 0 when it names none.
int displayScreen(const QString& display);

} // namespace pixmoth::app
