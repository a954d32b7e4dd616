import QtQuick
import PixmothMirror

// The floating record controls drawn from plain values: the button, the elapsed time and the caption.
Rectangle {
    id: root

    // A RecordingEngine.Phase value.
    required property int state
    required property double duration
    required property double fileSize
    property var action

    readonly property string elapsed: ViewText.recordElapsedText(state, duration)
    readonly property string caption: ViewText.recordCaption(state, fileSize)

    implicitWidth: 10 + content.implicitWidth + 20
    implicitHeight: 10 + content.implicitHeight + 10
    radius: height / 2
    // The ultra-thin material: a dark translucent fill.
    color: Qt.rgba(0.14, 0.14, 0.14, 0.62)
    border.width: 1
    border.color: Theme.hairline

    Row {
        id: content
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16

        RecordButton {
            objectName: "recordButton"
            anchors.verticalCenter: parent.verticalCenter
            state: root.state
            action: root.action
        }

        Column {
            width: 128
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            TabularText {
                objectName: "elapsedText"
                text: root.elapsed
                color: "white"
                font.pointSize: Typography.points(20)
                font.weight: Font.DemiBold
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // A growing size while recording: its digits keep their places too.
            TabularText {
                objectName: "captionText"
                width: parent.width
                text: root.caption
                color: Theme.secondaryText
                font.pointSize: Typography.points(11.5)
                elideRight: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
