import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import PixmothMirror

// The save folder at the sidebar's foot: its path opens it, its menu chooses another or goes back to the default.
Item {
    id: footer

    required property RecordingEngine recorder
    // The desktop's chooser where the application has one; else, or where it cannot be shown,
    // Qt Quick's.
    property DesktopFolderChooser folderChooser

    function chooseFolder() {
        if (footer.folderChooser && footer.folderChooser.available) {
            footer.folderChooser.title = folderDialog.title
            footer.folderChooser.acceptLabel = folderDialog.acceptLabel
            footer.folderChooser.currentFolder = footer.recorder.saveDirectory
            footer.folderChooser.open()
        } else {
            folderDialog.open()
        }
    }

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

        PlainButton {
            id: folderButton
            objectName: "folderButton"
            width: parent.width - folderMenuButton.width - parent.spacing
            height: parent.height
            focusRing.gap: 0
            focusRing.anchors.topMargin: 6
            focusRing.anchors.bottomMargin: 6
            onClicked: Desktop.open(footer.recorder.saveDirectory)
            Accessible.name: ViewText.displayPath(footer.recorder.saveDirectory)
            Accessible.description: folderTip.text

            AppToolTip {
                id: folderTip
                text: qsTr("Show in Folder")
                visible: folderButton.hovered
                delay: 700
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
                    text: ViewText.displayPath(footer.recorder.saveDirectory)
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pointSize: Typography.points(12)
                    color: Theme.secondaryText
                }
            }
        }

        PlainButton {
            id: folderMenuButton
            objectName: "folderMenuButton"
            anchors.verticalCenter: parent.verticalCenter
            width: menuSymbol.implicitWidth + 4
            height: menuSymbol.implicitHeight + 4
            onClicked: folderMenu.open()
            Accessible.name: qsTr("Save folder")
            Accessible.role: Accessible.ButtonMenu

            focusRadius: height / 2 + 3
            contentItem: SymbolImage {
                id: menuSymbol
                name: "ellipsis.circle"
                pointSize: 13
                color: Theme.secondaryText
            }

            AppMenu {
                id: folderMenu
                objectName: "folderMenu"
                y: -height

                CommandItem {
                    text: qsTr("Choose Folder\u2026")
                    onTriggered: footer.chooseFolder()
                }
                CommandItem {
                    objectName: "resetFolderEntry"
                    text: ViewText.resetEntryTitle(footer.recorder.defaultSaveDirectory())
                    enabled: !footer.recorder.usesDefaultSaveDirectory
                    onTriggered: footer.recorder.resetSaveDirectory()
                }
            }
        }
    }

    Connections {
        target: footer.folderChooser
        function onAccepted(folder) {
            footer.recorder.setSaveDirectory(folder)
        }
        function onUnavailable() {
            folderDialog.open()
        }
    }

    FolderDialog {
        id: folderDialog
        objectName: "folderDialog"
        title: qsTr("Choose where Pixmoth Mirror saves recordings")
        acceptLabel: qsTr("Use Folder")
        currentFolder: footer.recorder.saveDirectory
        onAccepted: {
            if (selectedFolder.toString() !== "")
                footer.recorder.setSaveDirectory(selectedFolder)
        }
    }
}
