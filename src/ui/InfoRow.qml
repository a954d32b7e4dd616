import QtQuick
import QtQuick.Layouts
import PixmothMirror

// One fact of the device card: icon, label, and the value at the trailing edge.
RowLayout {
    id: root

    required property string icon
    required property string label
    required property string value

    spacing: 8

    Item {
        Layout.preferredWidth: 16
        Layout.preferredHeight: symbol.implicitHeight

        SymbolImage {
            id: symbol
            anchors.centerIn: parent
            name: root.icon
            pointSize: 11.5
            color: Theme.tertiaryText
        }
    }
    Text {
        objectName: "labelText"
        Layout.minimumWidth: implicitWidth
        text: root.label
        textFormat: Text.PlainText
        color: Theme.secondaryText
        font.pointSize: Typography.points(12.5)
    }
    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 8
        Layout.preferredWidth: 8
    }
    Text {
        objectName: "valueText"
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        Layout.preferredWidth: implicitWidth
        text: root.value
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: Typography.points(12.5)
        font.weight: Font.Medium
        maximumLineCount: 1
        elide: Text.ElideMiddle
        horizontalAlignment: Text.AlignRight
    }
}
