import QtQuick
import PixmothMirror

// The session's live picture, scaled to fit its bounds, with transparent bands where the
// picture does not reach. Frames arrive at the size drawn, and none while the window is
// minimized or hidden.
Item {
    id: preview

    property CaptureSession session

    VideoFrameItem {
        id: output
        objectName: "videoFrame"
        anchors.fill: parent
    }

    PreviewAttachment {
        session: preview.session
        frameSink: output.frameSink
        window: preview.Window.window
        drawnSize: Qt.size(preview.width * Screen.devicePixelRatio, preview.height * Screen.devicePixelRatio)
        shown: preview.visible && preview.Window.window !== null && preview.Window.visibility !== Window.Minimized
            && preview.Window.visibility !== Window.Hidden
    }
}
