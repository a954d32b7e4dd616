import QtQuick
import PixmothMirror

// The left column: name and status, the device, studio and recordings sections, and the save folder.
Rectangle {
    id: sidebar

    required property CaptureManager capture
    required property RecordingEngine recorder
    required property RecordingsLibrary library
    required property StudioLink studio
    property DesktopFolderChooser folderChooser

    readonly property real contentWidth: width - 40

    color: Theme.sidebarBackground

    SidebarHeader {
        id: header
        x: 20
        y: 46
        width: sidebar.contentWidth
        capture: sidebar.capture
        recorder: sidebar.recorder
    }

    Flickable {
        id: body
        anchors.top: header.bottom
        anchors.topMargin: 22
        anchors.bottom: footer.top
        anchors.left: parent.left
        anchors.right: parent.right
        clip: true
        contentWidth: width
        contentHeight: sections.height + 20
        boundsBehavior: Flickable.StopAtBounds

        // Scrolls the keyboard's focus into view, a recording row moved to with the arrows included.
        function reveal(item) {
            let inside = item
            while (inside && inside !== body.contentItem)
                inside = inside.parent
            if (!inside)
                return
            const area = item.mapToItem(body.contentItem, 0, 0, item.width, item.height)
            if (area.y < contentY)
                contentY = Math.max(0, area.y - 8)
            else if (area.y + area.height > contentY + height)
                contentY = Math.min(contentHeight - height, area.y + area.height + 8 - height)
        }
        Connections {
            target: body.Window.window
            function onActiveFocusItemChanged() {
                body.reveal(body.Window.activeFocusItem)
            }
        }

        Column {
            id: sections
            x: 20
            width: sidebar.contentWidth
            spacing: 26

            DeviceSection {
                width: parent.width
                capture: sidebar.capture
            }
            StudioSection {
                width: parent.width
                studio: sidebar.studio
            }
            RecordingsSection {
                width: parent.width
                library: sidebar.library
            }
        }
    }

    FolderFooter {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        recorder: sidebar.recorder
        folderChooser: sidebar.folderChooser
    }
}
