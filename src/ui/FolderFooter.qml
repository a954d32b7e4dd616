import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import PixmothMirror

// The save folder at the sidebar's foot: its path opens it, its menu chooses another or goes back to the default.
Item {
    id: footer

    required property RecordingEngine recorder

    height: 44

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.hairline
        z: 1
    }

    Row {
        x: 20
        width: parent.width - 40
        height: parent.height
        spacing: 8

        AbstractButton {
            id: folderButton
            objectName: "folderButton"
            width: parent.width - folderMenuButton.width - parent.spacing
            height: parent.height
            hoverEnabled: true
            onClicked: Desktop.open(footer.recorder.saveDirectory)
            Accessible.name: TextFormat.displayPath(footer.recorder.saveDirectory)
            Accessible.description: folderTip.text

            AppToolTip {
                id: folderTip
                text: "Show in Folder"
                visible: folderButton.hovered
                delay: 700
            }

            FocusRing {
                control: folderButton
                gap: 0
                anchors.topMargin: 6
                anchors.bottomMargin: 6
            }

            contentItem: Row {
                spacing: 7
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "folder"
                    pointSize: 11.5
                    color: Theme.secondaryText
                }
                Text {
                    objectName: "folderPath"
                    anchors.verticalCenter: parent.verticalCenter
                    width: folderButton.width - x
                    text: TextFormat.displayPath(footer.recorder.saveDirectory)
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pointSize: Typography.points(12)
                    color: Theme.secondaryText
                }
            }
            background: Item {}
        }

        AbstractButton {
            id: folderMenuButton
            objectName: "folderMenuButton"
            anchors.verticalCenter: parent.verticalCenter
            width: menuSymbol.implicitWidth + 4
            height: menuSymbol.implicitHeight + 4
            onClicked: folderMenu.open()
            Accessible.name: "Save folder"
            Accessible.role: Accessible.ButtonMenu

            FocusRing {
                control: folderMenuButton
                radius: height / 2 + 3
            }

            contentItem: SymbolImage {
                id: menuSymbol
                name: "ellipsis.circle"
                pointSize: 13
                color: Theme.secondaryText
            }
            background: Item {}

            AppMenu {
                id: folderMenu
                objectName: "folderMenu"
                y: -height

                CommandItem {
                    text: "Choose Folder\u2026"
                    onTriggered: folderDialog.open()
                }
                CommandItem {
                    objectName: "resetFolderEntry"
                    text: TextFormat.resetEntryTitle(footer.recorder.defaultSaveDirectory())
                    enabled: TextFormat.resetEntryEnabled(footer.recorder.saveDirectory,
                                                          footer.recorder.defaultSaveDirectory())
                    onTriggered: footer.recorder.resetSaveDirectory()
                }
            }
        }
    }

    FolderDialog {
        id: folderDialog
        objectName: "folderDialog"
        title: "Choose where Pixmoth Mirror saves recordings"
        acceptLabel: "Use Folder"
        currentFolder: footer.recorder.saveDirectory
        onAccepted: {
            if (selectedFolder.toString() !== "")
                footer.recorder.setSaveDirectory(selectedFolder)
        }
    }
}
