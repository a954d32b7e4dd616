import QtQuick
import QtQuick.Controls
import PixmothMirror

ApplicationWindow {
    id: window

    required property StudioLink studio

    title: "Pixmoth Mirror"
    width: 1040
    height: 760
    minimumWidth: 820
    minimumHeight: 600
    visible: true
    color: Theme.windowBackground

    Label {
        anchors.centerIn: parent
        text: "Pixmoth Mirror"
        color: Theme.secondaryText
    }
}
