import QtQuick
import QtQuick.Controls
import PixmothMirror

// A menu on the dark surface; long entries are shortened in the middle.
Menu {
    id: menu

    topPadding: 5
    bottomPadding: 5
    width: Math.min(implicitWidth, 380)
    background: PopupBackground {
        implicitWidth: 220
        implicitHeight: 20
    }
}
