import QtQuick
import PixmothMirror

// The saved toast's place above the record controls: it rises in from below with a fade and
// leaves the same way. While no toast is due it takes no room.
Item {
    id: slot

    property url url
    required property RecordingEngine recorder
    required property StudioLink studio
    // How far below its place the toast starts and ends.
    property real travel: 120

    readonly property bool due: url.toString() !== ""
    // The file stays named while the toast leaves. Tested on the url itself: the handler can run
    // before `due` has followed the change.
    property url shownURL
    onUrlChanged: if (url.toString() !== "") shownURL = url
    Component.onCompleted: if (url.toString() !== "") shownURL = url

    readonly property real toastSpring: Motion.spring(0.4, 0.85)
    readonly property real toastDamping: Motion.damping(0.4, 0.85)

    implicitWidth: toast.implicitWidth
    implicitHeight: toast.implicitHeight
    visible: due || leaving.running

    SavedToast {
        id: toast
        objectName: "savedToast"
        url: slot.shownURL
        duration: slot.recorder.duration
        size: slot.recorder.fileSize
        studio: slot.studio.connected
        opacity: 0
        transform: Translate {
            id: shift
            y: slot.travel
        }
    }

    states: State {
        name: "shown"
        when: slot.due
        PropertyChanges {
            toast.opacity: 1
            shift.y: 0
        }
    }

    transitions: [
        Transition {
            to: "shown"
            SpringAnimation {
                targets: [toast, shift]
                properties: "opacity,y"
                spring: slot.toastSpring
                damping: slot.toastDamping
                epsilon: 0.005
            }
        },
        Transition {
            id: leaving
            from: "shown"
            // An ease-out of 0.3 s: the cubic curve (0, 0, 0.58, 1).
            NumberAnimation {
                targets: [toast, shift]
                properties: "opacity,y"
                duration: 300
                easing.type: Easing.Bezier
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
        }
    ]
}
