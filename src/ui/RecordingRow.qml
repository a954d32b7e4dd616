import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import PixmothMirror

// One recording in the sidebar: thumbnail, when, how long and how big. Double-click or Enter
// opens it, dragging offers the file, the context menu (right click, Shift+F10 or the Menu key)
// opens, reveals or trashes it, Delete trashes it. Screen readers get the same three actions.
RecordingListEntry {
    id: row

    // The file: an object with url, date and size.
    required property var recording
    // The library's thumbnail image source; empty until there is one.
    property url thumbnail
    // Seconds; undefined until known.
    property var duration

    signal trash

    readonly property bool hover: hoverHandler.hovered
    // Redrawn each second while the title can change that often, else at each turn of the minute.
    readonly property string title: ViewText.agesBySecond(recording.date, ViewText.now)
        ? ViewText.relativeTitle(recording.date, ViewText.nowEachSecond)
        : ViewText.relativeTitle(recording.date, ViewText.now)
    readonly property string detail: ViewText.detailText(duration, recording.size)
    readonly property string toolTipText: ViewText.fileTitle(recording.url)

    Accessible.role: Accessible.ListItem
    Accessible.name: ViewText.spokenRecording(title, duration, recording.size)
    Accessible.description: ViewText.fileName(recording.url)

    onOpenRequested: Desktop.open(row.recording.url)
    onRevealRequested: Desktop.reveal(row.recording.url)
    onTrashRequested: row.trash()

    function openContextMenu(x, y) {
        contextMenu.popup(row, x, y)
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            row.openRequested()
        } else if (event.key === Qt.Key_Delete) {
            row.trashRequested()
        } else if (event.key === Qt.Key_Menu
                   || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            row.openContextMenu(16, row.height - 4)
        } else {
            return
        }
        event.accepted = true
    }

    implicitWidth: content.implicitWidth + 16
    implicitHeight: content.implicitHeight + 12

    Rectangle {
        id: rowBackground
        objectName: "rowBackground"
        anchors.fill: parent
        radius: 9
        color: row.hover || row.current ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
    }

    FocusRing {
        objectName: "rowFocusRing"
        control: row
        gap: 0
        radius: 9
        visible: row.activeFocus
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 10

        Item {
            Layout.preferredWidth: 30
            Layout.preferredHeight: 44

            Item {
                anchors.fill: parent
                clip: true

                Rectangle {
                    anchors.fill: parent
                    color: Theme.cardBackground
                }
                Image {
                    objectName: "thumbnailImage"
                    anchors.fill: parent
                    source: row.thumbnail
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    visible: row.thumbnail.toString() !== ""
                }
                // Rounded corners without a mask, which needs shaders: a band in the colour
                // behind the row covers the corners.
                Rectangle {
                    readonly property real band: 6
                    x: -band
                    y: -band
                    width: parent.width + 2 * band
                    height: parent.height + 2 * band
                    radius: 5 + band
                    color: "transparent"
                    border.width: band
                    border.color: Qt.tint(Theme.sidebarBackground, rowBackground.color)
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 5
                color: "transparent"
                border.width: 1
                border.color: Theme.hairline
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "titleText"
                Layout.fillWidth: true
                text: row.title
                color: "white"
                font.pointSize: Typography.points(12.5)
                font.weight: Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            TabularText {
                objectName: "detailText"
                Layout.fillWidth: true
                text: row.detail
                color: Theme.secondaryText
                font.pointSize: Typography.points(11.5)
                elideRight: true
            }
        }

        PressScale {
            id: revealButton
            objectName: "revealButton"
            visible: row.hover
            Layout.alignment: Qt.AlignVCenter
            // The row itself is the keyboard's and the screen reader's way to this.
            focusPolicy: Qt.NoFocus
            text: qsTr("Show in Folder")
            Accessible.description: row.toolTipText
            onClicked: row.revealRequested()
            contentItem: SymbolImage {
                name: "magnifyingglass"
                pointSize: 11
                color: Theme.secondaryText
            }
            AppToolTip {
                text: revealButton.text
                visible: revealButton.hovered
                delay: 800
            }
        }
    }

    HoverHandler {
        id: hoverHandler
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onDoubleTapped: row.openRequested()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: contextMenu.popup()
    }
    // Starts the system drag once; Qt ends it on its own. A binding from the handler's `active`
    // would loop, as the drag takes the pointer away from the handler while it starts.
    DragHandler {
        id: dragHandler
        target: null
        onActiveChanged: {
            if (active && !row.Drag.active)
                row.Drag.active = true
        }
    }

    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    Drag.mimeData: ViewText.fileDragData(recording.url)

    AppMenu {
        id: contextMenu
        objectName: "recordingMenu"

        CommandItem {
            text: qsTr("Open")
            onTriggered: row.openRequested()
        }
        CommandItem {
            text: qsTr("Show in Folder")
            onTriggered: row.revealRequested()
        }
        MenuSeparator {}
        CommandItem {
            objectName: "trashMenuItem"
            text: qsTr("Move to Trash")
            // destructive
            palette.windowText: Theme.recordRed
            palette.buttonText: Theme.recordRed
            palette.text: Theme.recordRed
            onTriggered: row.trashRequested()
        }
    }

    AppToolTip {
        objectName: "recordingToolTip"
        text: row.toolTipText
        visible: row.hover && !revealButton.hovered && !contextMenu.visible
        delay: 800
    }
}
