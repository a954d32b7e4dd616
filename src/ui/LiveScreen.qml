import QtQuick
import PixmothMirror

// The live device picture: as large as fits, rounded, on a shadow, with a border that turns
// red while recording.
Item {
    id: root

    required property CaptureManager capture
    required property bool recording
    // The video sink that draws the picture in a window of its own; empty: the scene draws it.
    property string pictureSink
    // Items of the scene that may be shown over the picture.
    property list<Item> coveredBy

    readonly property alias geometry: fit
    // Whole pixels, so the picture's edges, its corner band and its border fall on the same ones.
    readonly property int pictureWidth: Math.floor(fit.displayedWidth)
    readonly property int pictureHeight: Math.floor(fit.displayedHeight)

    LiveScreenGeometry {
        id: fit
        frameSize: root.capture.frameSize
        area: Qt.size(root.width, root.height)
    }

    SoftShadow {
        objectName: "liveScreenShadow"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 20
        width: root.pictureWidth
        height: root.pictureHeight
        cornerRadius: fit.cornerRadius
        blur: 40
        color: Qt.rgba(0, 0, 0, 0.6)
    }

    Item {
        id: picture
        objectName: "liveScreenPicture"
        anchors.centerIn: parent
        width: root.pictureWidth
        height: root.pictureHeight

        Rectangle {
            anchors.fill: parent
            color: "black"
        }
        CapturePreview {
            objectName: "capturePreview"
            anchors.fill: parent
            session: root.capture.session
            pictureSink: root.pictureSink
            cornerRadius: fit.cornerRadius
            borderWidth: border.border.width
            coveredBy: root.coveredBy
        }

        // Rounded corners without masking the video: a mask would render every frame twice,
        // which doubles the cost of mirroring under software rendering. A band in the stage's
        // colour whose inner edge is the rounded rectangle covers the four corners; the clip
        // keeps it inside the picture so the shadow around the picture stays whole.
        Item {
            anchors.fill: parent
            clip: true

            Rectangle {
                readonly property real band: fit.cornerRadius + 1
                x: -band
                y: -band
                width: parent.width + 2 * band
                height: parent.height + 2 * band
                radius: fit.cornerRadius + band
                color: "transparent"
                border.width: band
                border.color: Theme.windowBackground
            }
        }
    }

    Rectangle {
        id: border
        objectName: "liveScreenBorder"
        anchors.centerIn: parent
        width: root.pictureWidth
        height: root.pictureHeight
        radius: fit.cornerRadius
        color: "transparent"
        border.width: root.recording ? 3 : 1
        border.color: root.recording ? Theme.recordRed : Qt.rgba(1, 1, 1, 0.1)
        Behavior on border.width {
            NumberAnimation {
                duration: 250
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
            }
        }
        Behavior on border.color {
            ColorAnimation {
                duration: 250
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
            }
        }
    }
}
