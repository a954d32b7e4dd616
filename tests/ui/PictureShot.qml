import QtQuick
import QtQuick.Controls
import PixmothMirror

// One live screen on the stage, drawn by the path asked for, with what may cover its picture.
Rectangle {
    id: shot

    required property CaptureManager capture
    required property bool recording
    required property string pictureSink
    // "none", "popup" (a popup opened over the picture), "item" (an item named in coveredBy shown
    // over it) or "faded" (the live screen half transparent).
    required property string cover

    width: 400
    // Odd: at scale 2 the picture's frame leaves half a pixel above and below it.
    height: 559
    color: Theme.windowBackground

    LiveScreen {
        id: live
        objectName: "liveScreen"
        x: 40
        y: 40
        width: shot.width - 80
        height: shot.height - 80
        capture: shot.capture
        recording: shot.recording
        pictureSink: shot.pictureSink
        coveredBy: [coverItem]
        opacity: shot.cover === "faded" ? 0.5 : 1
    }

    Rectangle {
        id: coverItem
        objectName: "cover"
        anchors.centerIn: live
        width: 120
        height: 60
        color: "#3050a0"
        visible: shot.cover === "item"
    }

    Popup {
        objectName: "coverPopup"
        x: (shot.width - width) / 2
        y: shot.height / 2 + 60
        width: 160
        height: 70
        visible: shot.cover === "popup"
        background: PopupBackground {}
    }
}
