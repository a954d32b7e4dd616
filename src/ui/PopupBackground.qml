import QtQuick
import PixmothMirror

// The surface of menus, the device list and tooltips: rounded, a step lighter than the sidebar,
// edged in black rather than a light line.
Rectangle {
    radius: 8
    color: Theme.popupBackground
    border.width: 1
    border.color: Qt.rgba(0, 0, 0, 0.55)
}
