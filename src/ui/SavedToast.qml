import QtQuick
import QtQuick.Controls
import PixmothMirror

// The notice after a recording was saved, with a way to find the file.
Rectangle {
    id: root

    required property url url
    required property double duration
    required property double size
    required property bool studio

    readonly property string title: ViewText.savedToastTitle(studio)
    readonly property string facts: ViewText.savedToastFacts(duration, size)

    // Screen readers speak an alert as it shows, and again when it names a newer file.
    Accessible.role: Accessible.AlertMessage
    Accessible.name: title + ", " + facts

    implicitWidth: content.implicitWidth + 32
    implicitHeight: content.implicitHeight + 18
    radius: height / 2
    color: Theme.cardBackground
    border.width: 1
    border.color: Theme.hairline

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 10

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "checkmark.circle.fill"
            pointSize: 13
            color: Theme.accentBlue
        }
        Text {
            objectName: "toastTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            color: "white"
            font.pointSize: Typography.points(13)
            font.weight: Font.DemiBold
        }
        TabularText {
            objectName: "toastFacts"
            anchors.verticalCenter: parent.verticalCenter
            text: root.facts
            color: Theme.secondaryText
            font.pointSize: Typography.points(12)
        }
        PressScale {
            id: revealButton
            objectName: "toastRevealButton"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: Desktop.reveal(root.url)
            text: qsTr("Show in Folder")
            contentItem: Text {
                text: revealButton.text
                color: Theme.accentBlue
                font.pointSize: Typography.points(12)
                font.weight: Font.Medium
            }
        }
    }
}
