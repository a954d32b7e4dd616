import QtQuick
import PixmothMirror

// The stage while nothing is mirroring: what to do, and what the capture manager is up to.
Item {
    id: root

    required property CaptureManager capture

    implicitWidth: column.implicitWidth + 80
    implicitHeight: column.implicitHeight + 80

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 28

        Rectangle {
            objectName: "deviceTile"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 92
            height: 92
            radius: 26
            color: Theme.cardBackground
            border.width: 1
            border.color: Theme.hairline

            SymbolImage {
                anchors.centerIn: parent
                name: "iphone.gen3"
                pointSize: 38
                color: Qt.rgba(1, 1, 1, 0.75)
            }
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            ShownText {
                objectName: "connectText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Connect your phone or tablet")
                color: "white"
                font.pointSize: Typography.points(24)
                font.weight: Font.Bold
                font.letterSpacing: -0.3
            }
            ShownText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Its screen shows up here, ready to record at full quality.")
                color: Theme.secondaryText
                font.pointSize: Typography.points(14)
            }
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 340
            height: steps.implicitHeight + 40
            radius: 18
            color: Theme.cardBackground
            border.width: 1
            border.color: Theme.hairline

            Column {
                id: steps
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 14

                Step {
                    number: 1
                    text: qsTr("Plug it into this computer with a cable")
                }
                Step {
                    objectName: "unlockStep"
                    number: 2
                    text: qsTr("Unlock it and allow USB debugging")
                }
                Step {
                    number: 3
                    text: qsTr("Press Record here, or in Pixmoth Studio")
                }
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            Spinner {
                anchors.verticalCenter: parent.verticalCenter
            }
            ShownText {
                objectName: "statusText"
                anchors.verticalCenter: parent.verticalCenter
                text: ViewText.statusText(root.capture.statusMessage)
                color: Theme.tertiaryText
                font.pointSize: Typography.points(12)
            }
        }
    }

    // A small indeterminate progress indicator: eight spokes turning for ever, a spoke at a
    // time. Eight steps a second instead of a frame each: the window waiting for a device
    // would otherwise redraw sixty times a second for as long as it waits.
    component Spinner: Item {
        id: spinner

        property int step: 0

        width: 16
        height: 16
        rotation: step * 45

        Repeater {
            model: 8
            Rectangle {
                required property int index
                x: 7
                y: 0
                width: 2
                height: 5
                radius: 1
                color: "white"
                opacity: 0.25 + 0.6 * index / 7
                transform: Rotation {
                    origin.x: 1
                    origin.y: 8
                    angle: index * 45
                }
            }
        }

        Timer {
            interval: 125
            repeat: true
            running: spinner.visible && spinner.Window.visibility !== Window.Minimized
                && spinner.Window.visibility !== Window.Hidden
            onTriggered: spinner.step = (spinner.step + 1) % 8
        }
    }
}
