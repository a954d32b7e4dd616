import QtQuick
import PixmothMirror

// One fact of the device card: icon, label, and the value at the trailing edge, shortened in
// the middle when it does not fit.
Item {
    id: root

    required property string icon
    required property string label
    required property string value

    // Three gaps of 8 and a spacer of at least 8 between label and value.
    readonly property real valueRoom: width - iconBox.width - labelText.implicitWidth - 3 * 8 - 8

    implicitWidth: iconBox.width + labelText.implicitWidth + valueText.implicitWidth + 3 * 8 + 8
    implicitHeight: Math.max(iconBox.height, labelText.implicitHeight, valueText.implicitHeight)

    Item {
        id: iconBox
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: symbol.implicitHeight

        SymbolImage {
            id: symbol
            anchors.centerIn: parent
            name: root.icon
            pointSize: 11.5
            color: Theme.tertiaryText
        }
    }
    ShownText {
        id: labelText
        objectName: "labelText"
        anchors.verticalCenter: parent.verticalCenter
        x: iconBox.width + 8
        text: root.label
        textFormat: Text.PlainText
        color: Theme.secondaryText
        font.pointSize: Typography.points(12.5)
    }
    ShownText {
        id: valueText
        objectName: "valueText"
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        width: Math.max(0, Math.min(implicitWidth, root.valueRoom))
        text: root.value
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: Typography.points(12.5)
        font.weight: Font.Medium
        maximumLineCount: 1
        elide: Text.ElideMiddle
    }
}
