import QtQuick
import QtQuick.Controls
import PixmothMirror

// Help → Keyboard Shortcuts: every key the window answers to.
Dialog {
    id: dialog

    // Pairs of keys and what they do, in the order shown.
    readonly property var shortcuts: [
        [qsTr("Ctrl+R"), qsTr("Start or stop recording")],
        [qsTr("Ctrl+Shift+O"), qsTr("Show the recordings in the file manager")],
        [qsTr("Ctrl+Q"), qsTr("Quit")],
        [qsTr("F10 or Alt"), qsTr("Open or close the menu bar")],
        [qsTr("Alt+F, Alt+R, Alt+H"), qsTr("Open the File, Recording or Help menu")],
        [qsTr("Tab, Shift+Tab"), qsTr("Move to the next or previous control")],
        [qsTr("Space"), qsTr("Press the button that has the focus")],
        [qsTr("Up, Down, Home, End"), qsTr("Move between recordings")],
        [qsTr("Enter"), qsTr("Open the recording")],
        [qsTr("Shift+F10 or Menu"), qsTr("Show the recording's menu")],
        [qsTr("Delete"), qsTr("Move the recording to the Trash")],
        [qsTr("Escape"), qsTr("Close a menu or this window")]
    ]

    title: qsTr("Keyboard Shortcuts")
    modal: true
    anchors.centerIn: Overlay.overlay
    background: PopupBackground {}
    padding: 20

    Grid {
        objectName: "shortcutList"
        columns: 2
        columnSpacing: 24
        rowSpacing: 8

        Repeater {
            model: dialog.shortcuts.length * 2
            ShownText {
                required property int index
                readonly property var entry: dialog.shortcuts[Math.floor(index / 2)]
                text: entry[index % 2]
                color: index % 2 === 0 ? "white" : Theme.secondaryText
                font.pointSize: Typography.points(12.5)
                font.weight: index % 2 === 0 ? Font.Medium : Font.Normal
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
