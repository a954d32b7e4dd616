import QtQuick
import PixmothMirror

// The session's live picture, scaled to fit its bounds, with transparent bands where the
// picture does not reach. Frames arrive at the size drawn, and none while the window is
// minimized or hidden. With a picture sink named, the sink draws it in a window of its own over
// this item whenever nothing of the scene covers it; the scene draws it otherwise.
Item {
    id: preview

    property CaptureSession session
    property string pictureSink
    // The look around the picture that the scene draws and the picture's own window leaves seen.
    property real cornerRadius
    property real borderWidth
    // Items of the scene that may be shown over the picture.
    property list<Item> coveredBy

    VideoFrameItem {
        id: output
        objectName: "videoFrame"
        anchors.fill: parent
        visible: !picture.active
    }

    NativePicture {
        id: picture
        objectName: "nativePicture"
        anchors.fill: parent
        session: preview.session
        sinkFactory: preview.pictureSink
        cornerRadius: preview.cornerRadius
        borderWidth: preview.borderWidth
        coveredBy: preview.coveredBy
    }

    PreviewAttachment {
        session: preview.session
        frameSink: output.frameSink
        window: preview.Window.window
        drawnSize: Qt.size(preview.width * Screen.devicePixelRatio, preview.height * Screen.devicePixelRatio)
        shown: preview.visible && !picture.active && preview.Window.window !== null && preview.Window.visibility !== Window.Minimized
            && preview.Window.visibility !== Window.Hidden
    }
}
