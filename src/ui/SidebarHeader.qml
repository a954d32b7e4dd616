import QtQuick
import PixmothMirror

// The sidebar's top: the logo, the name and a status line that follows the recorder and the capture.
Row {
    id: header

    required property CaptureManager capture
    required property RecordingEngine recorder

    height: Math.max(mark.height, titles.implicitHeight)
    spacing: 10

    MothMark {
        id: mark
        width: 26
        height: 25
        anchors.verticalCenter: parent.verticalCenter
        color: "white"
    }

    Column {
        id: titles
        anchors.verticalCenter: parent.verticalCenter
        width: header.width - mark.width - header.spacing
        spacing: 1

        ShownText {
            text: "Pixmoth Mirror"
            font.pointSize: Typography.points(15)
            font.weight: Font.DemiBold
            color: "white"
        }
        ShownText {
            objectName: "statusLine"
            width: parent.width
            text: ViewText.statusLine(header.recorder.state, header.recorder.duration,
                                      header.capture.isRunning)
            font.pointSize: Typography.points(12)
            maximumLineCount: 1
            elide: Text.ElideRight
            color: header.recorder.recording ? Theme.recordRed : Theme.secondaryText
        }
    }
}
