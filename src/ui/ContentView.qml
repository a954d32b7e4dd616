import QtQuick
import PixmothMirror

// The window's root: sidebar, hairline and the stage, and the window's reactions to its models.
Item {
    id: root

    required property CaptureManager capture
    required property RecordingEngine recorder
    required property RecordingsLibrary library
    required property StudioLink studio
    property bool shown: true
    property string pictureSink
    property DesktopFolderChooser folderChooser

    // A spring of response 0.45 s and damping fraction 0.85, in SpringAnimation's 16 ms steps.
    readonly property real stageSpring: Motion.spring(0.45, 0.85)
    readonly property real stageDamping: Motion.damping(0.45, 0.85)

    implicitWidth: 1040
    implicitHeight: 760

    WindowReactions {
        id: reactions
        capture: root.capture
        recorder: root.recorder
        library: root.library
        shown: root.shown
    }

    Sidebar {
        id: sidebar
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: Theme.sidebarWidth
        capture: root.capture
        recorder: root.recorder
        library: root.library
        studio: root.studio
        folderChooser: root.folderChooser
    }

    Rectangle {
        id: divider
        anchors.left: sidebar.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.hairline
    }

    Item {
        id: stage
        objectName: "stage"
        anchors.left: divider.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        clip: true

        Rectangle {
            anchors.fill: parent
            color: Theme.windowBackground
        }

        // 1 while the live stage shows, 0 for the empty stage; the two cross-fade on the spring.
        property real live: root.capture.isRunning ? 1 : 0
        Behavior on live {
            SpringAnimation {
                spring: root.stageSpring
                damping: root.stageDamping
                epsilon: 0.002
            }
        }

        Loader {
            id: emptyStage
            objectName: "emptyStage"
            anchors.fill: parent
            active: !root.capture.isRunning || stage.live < 0.998
            visible: active
            opacity: 1 - Math.min(1, Math.max(0, stage.live))
            sourceComponent: EmptyStage {
                capture: root.capture
            }
        }

        Loader {
            id: liveStage
            objectName: "liveStage"
            anchors.fill: parent
            active: root.capture.isRunning || stage.live > 0.002
            visible: active
            opacity: Math.min(1, Math.max(0, stage.live))
            sourceComponent: Item {
                LiveScreen {
                    anchors.fill: parent
                    anchors.topMargin: 48
                    anchors.leftMargin: 40
                    anchors.rightMargin: 40
                    anchors.bottomMargin: 116
                    capture: root.capture
                    recording: root.recorder.active
                    pictureSink: root.pictureSink
                    coveredBy: [toastSlot]
                }

                Column {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    bottomPadding: 28
                    spacing: 12

                    ToastSlot {
                        id: toastSlot
                        anchors.horizontalCenter: parent.horizontalCenter
                        url: reactions.savedToast
                        recorder: root.recorder
                        studio: root.studio
                    }

                    RecordControls {
                        anchors.horizontalCenter: parent.horizontalCenter
                        recorder: root.recorder
                    }
                }
            }
        }
    }
}
