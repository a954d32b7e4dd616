import QtQuick
import QtQuick.Controls
import PixmothMirror

// Help → About: the name, version, licence and the project's address.
Dialog {
    id: dialog

    title: qsTr("About Pixmoth Mirror")
    modal: true
    anchors.centerIn: Overlay.overlay
    background: PopupBackground {}
    padding: 24

    Column {
        spacing: 8

        ShownText {
            text: "Pixmoth Mirror"
            color: "white"
            font.pointSize: Typography.points(17)
            font.weight: Font.DemiBold
        }
        ShownText {
            objectName: "aboutVersion"
            text: qsTr("Version %1").arg(AppInfo.version)
            color: Theme.secondaryText
            font.pointSize: Typography.points(12.5)
        }
        ShownText {
            objectName: "aboutLicence"
            text: qsTr("Free software under the %1 licence").arg("MIT")
            color: Theme.secondaryText
            font.pointSize: Typography.points(12.5)
        }
        PlainButton {
            id: homepage
            objectName: "aboutHomepage"
            text: AppInfo.homepage
            Accessible.role: Accessible.Link
            onClicked: Desktop.open(AppInfo.homepage)
            contentItem: Text {
                text: homepage.text
                color: Theme.accentBlue
                font.pointSize: Typography.points(12.5)
                font.underline: homepage.hovered
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            text: qsTr("Close")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
