import QtQuick
import QtQuick.Controls
import PixmothMirror

// A tooltip on the dark surface.
ToolTip {
    id: tip

    padding: 7
    width: Math.min(implicitWidth, 420)
    contentItem: Text {
        text: tip.text
        font.pointSize: Typography.points(12)
        color: "white"
        elide: Text.ElideMiddle
        maximumLineCount: 1
    }
    background: PopupBackground {
        radius: 6
    }
}
