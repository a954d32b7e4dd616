import QtQuick
import QtQuick.Templates as T

// A button without chrome whose label shrinks about its centre while pressed; Tab reaches it
// and shows the focus ring.
T.AbstractButton {
    id: control

    property alias focusRadius: ring.radius

    padding: 0
    background: null
    hoverEnabled: true
    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight

    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text

    FocusRing {
        id: ring
        control: control
    }

    scale: pressed ? 0.92 : 1
    Behavior on scale {
        // ease-out over 0.15 s
        NumberAnimation {
            duration: 150
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }
}
