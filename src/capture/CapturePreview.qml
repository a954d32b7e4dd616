import QtQuick
import QtMultimedia
import PixmothMirror

// The session's live picture, scaled to fit its bounds, with transparent bands where the
// picture does not reach.
Item {
    id: preview

    property CaptureSession session

    VideoOutput {
        id: output
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectFit
    }

    PreviewAttachment {
        session: preview.session
        videoSink: output.videoSink
    }
}
