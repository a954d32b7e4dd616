import QtQuick
import PixmothMirror

// One numbered instruction on the empty stage; a screen reader reads number and words as one.
Row {
    id: root

    required property int number
    required property string text

    spacing: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("%1. %2").arg(number).arg(text)

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        radius: 11
        color: Qt.rgba(1, 1, 1, 0.08)

        Text {
            anchors.centerIn: parent
            text: root.number
            color: "white"
            font.pointSize: Typography.points(12)
            font.weight: Font.DemiBold
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        color: Qt.rgba(1, 1, 1, 0.85)
        font.pointSize: Typography.points(13.5)
    }
}
