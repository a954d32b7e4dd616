import QtQuick
import QtQuick.Controls
import PixmothMirror

// The link to the studio: a problem with the service, the connected host, or the way to open the studio.
Column {
    id: studioSection

    required property StudioLink studio

    spacing: 10

    SectionTitle {
        text: qsTr("Studio")
    }

    ShownText {
        objectName: "studioServiceProblem"
        visible: studioSection.studio.serviceProblem !== ""
        width: parent.width
        text: studioSection.studio.serviceProblem
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: Typography.points(12)
        color: Theme.recordRed
    }

    Row {
        visible: studioSection.studio.connected
        width: parent.width
        spacing: 10

        Item {
            width: 16
            height: 18
            SymbolImage {
                anchors.centerIn: parent
                name: "link"
                pointSize: 12
                color: Theme.accentBlue
            }
        }

        Column {
            width: parent.width - 26
            spacing: 3

            ShownText {
                text: qsTr("Connected to Pixmoth Studio")
                font.pointSize: Typography.points(12.5)
                font.weight: Font.Medium
                color: "white"
            }
            ShownText {
                objectName: "studioHost"
                visible: !studioSection.studio.fromStudioHost
                width: parent.width
                text: studioSection.studio.host
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pointSize: Typography.points(11.5)
                color: Theme.tertiaryText
            }
            ShownText {
                width: parent.width
                text: qsTr("New recordings go straight into your project.")
                wrapMode: Text.WordWrap
                font.pointSize: Typography.points(12)
                color: Theme.secondaryText
            }
        }
    }

    Column {
        visible: !studioSection.studio.connected
        width: parent.width
        spacing: 10

        ShownText {
            width: parent.width
            text: qsTr("Open the Screens step of a project and recordings land there on their own.")
            wrapMode: Text.WordWrap
            font.pointSize: Typography.points(12)
            color: Theme.secondaryText
        }

        PressScale {
            id: studioButton
            objectName: "openStudioButton"
            text: qsTr("Open Pixmoth Studio")
            focusRadius: height / 2 + 3
            onClicked: Desktop.open(AppInfo.studioURL)

            contentItem: Rectangle {
                implicitWidth: studioLabel.implicitWidth + 28
                implicitHeight: 30
                radius: height / 2
                color: Theme.accentBlue

                Row {
                    id: studioLabel
                    anchors.centerIn: parent
                    spacing: 6
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: studioButton.text
                        font.pointSize: Typography.points(12.5)
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.up.right"
                        pointSize: 10
                        color: "white"
                    }
                }
            }
        }
    }
}
