import QtQuick
import QtQuick.Templates as T

// A button without chrome that Tab reaches, with the focus ring. A screen reader's Press does
// what a click does, and nothing while the button is disabled.
T.AbstractButton {
    id: control

    property alias focusRadius: ring.radius
    readonly property alias focusRing: ring

    padding: 0
    background: null
    hoverEnabled: true
    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight

    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text

    // Qt Quick calls this for the Press action when no handler is attached.
    function accessiblePressAction() {
        if (control.enabled)
            control.clicked()
    }

    FocusRing {
        id: ring
        control: control
    }
}
