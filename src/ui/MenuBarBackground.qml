import QtQuick
import PixmothMirror

// The menu bar's surface and the rule under it: the window's first frame draws it before the
// menu bar exists, and the menu bar draws the same.
Rectangle {
    color: Theme.sidebarBackground

    Rectangle {
        y: parent.height - height
        width: parent.width
        height: 1
        color: Theme.menuBarRule
    }
}
