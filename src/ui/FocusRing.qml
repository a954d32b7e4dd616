import QtQuick
import PixmothMirror

// The ring around a control that has the keyboard focus (reached with Tab, not with a click).
Rectangle {
    required property Item control
    property real gap: 3

    parent: control
    anchors.fill: parent
    anchors.margins: -gap
    radius: 6
    color: "transparent"
    border.width: 2
    border.color: Theme.accentBlue
    visible: control.visualFocus === true
    z: 10
}
