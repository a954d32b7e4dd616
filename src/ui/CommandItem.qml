import QtQuick
import QtQuick.Controls
import PixmothMirror

// A menu entry that also shows its key, as desktop menus do.
MenuItem {
    id: item

    property string shortcutText

    contentItem: Item {
        implicitWidth: title.anchors.leftMargin + title.implicitWidth + keys.implicitWidth + 32
        implicitHeight: Math.max(title.implicitHeight, keys.implicitHeight)

        Text {
            id: title
            anchors.left: parent.left
            // A checkable entry leaves room for its check mark, drawn by the style.
            anchors.leftMargin: item.checkable && item.indicator ? item.indicator.width + item.spacing : 0
            anchors.right: keys.left
            anchors.rightMargin: keys.text === "" ? 0 : 24
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            // A long folder path keeps its start and its end.
            elide: Text.ElideMiddle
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
