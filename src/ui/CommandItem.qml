import QtQuick
import QtQuick.Controls
import PixmothMirror

// A menu entry that also shows its key, as desktop menus do.
MenuItem {
    id: item

    property string shortcutText

    contentItem: Item {
        implicitWidth: title.implicitWidth + keys.implicitWidth + 32
        implicitHeight: Math.max(title.implicitHeight, keys.implicitHeight)

        Text {
            id: title
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            font: item.font
            color: item.enabled ? item.palette.windowText : item.palette.disabled.windowText
        }
        Text {
            id: keys
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: item.shortcutText
            font: item.font
            color: Theme.tertiaryText
        }
    }
}
