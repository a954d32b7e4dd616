import QtQuick
import PixmothMirror

// A chromeless button whose label shrinks about its centre while pressed.
PlainButton {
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
