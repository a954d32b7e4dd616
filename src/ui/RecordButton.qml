import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import PixmothMirror

// The round record / stop button.
Item {
    id: root

    // A RecordingEngine.Phase value.
    required property int state
    // Called on click; the button ignores clicks while the recording is finishing.
    property var action

    readonly property bool hover: hoverHandler.hovered
    readonly property bool showsStop: state !== RecordingEngine.Phase.idle
    readonly property bool clickable: state !== RecordingEngine.Phase.finishing
    readonly property string toolTipText: ViewText.recordTooltip(state)

    implicitWidth: 44
    implicitHeight: 44

    HoverHandler {
        id: hoverHandler
    }

    PressScale {
        id: button
        objectName: "recordButtonFace"
        anchors.fill: parent
        enabled: root.clickable
        focusRadius: width / 2 + 3
        Accessible.name: ViewText.recordCommandTitle(root.state)
        Accessible.description: root.toolTipText
        // Only the inscribed circle takes clicks.
        containmentMask: Shape {
            parent: button
            anchors.fill: parent
            containsMode: Shape.FillContains
            ShapePath {
                strokeWidth: -1
                fillColor: "transparent"
                PathAngleArc {
                    centerX: button.width / 2
                    centerY: button.height / 2
                    radiusX: button.width / 2
                    radiusY: button.height / 2
                    sweepAngle: 360
                }
            }
        }
        onClicked: {
            if (typeof root.action === "function")
                root.action()
        }

        contentItem: Item {
            Rectangle {
                objectName: "recordButtonRing"
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: 3
                border.color: Qt.rgba(1, 1, 1, root.hover ? 0.9 : 0.75)
            }
            Rectangle {
                id: core
                objectName: "recordButtonCore"
                // 0 is the record dot, 1 the stop square; springs between them.
                property real morph: root.showsStop ? 1 : 0
                Behavior on morph {
                    // Settles like a spring of response 0.3 s and damping fraction 0.7: these
                    // values give Qt's 16 ms-step spring the same overshoot (4.4 %) and
                    // settling time (0.29 s to within 2 %).
                    SpringAnimation {
                        spring: 4.7
                        damping: 0.35
                        epsilon: 0.001
                    }
                }
                anchors.centerIn: parent
                width: 30 + (18 - 30) * morph
                height: width
                radius: 20 + (5 - 20) * morph
                color: Theme.recordRed
            }
        }
    }

    AppToolTip {
        objectName: "recordButtonToolTip"
        text: root.toolTipText
        visible: root.hover
        delay: 800
    }
}
