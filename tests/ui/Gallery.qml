import QtQuick
import PixmothMirror

// Every stage view, row and toast side by side, for a screenshot.
Rectangle {
    id: gallery

    // Set when a capture manager is mirroring a device: shows the stage views.
    property CaptureManager capture
    property url thumbnail
    property url recordingURL: "file:///videos/Screen%202025-01-31%20at%2010.15.00.mp4"
    property date recordingDate: new Date(Date.now() - 5 * 60 * 1000)

    width: 1100
    height: 880
    color: Theme.windowBackground

    Loader {
        objectName: "emptyStageLoader"
        x: 0
        y: 0
        width: 560
        height: 520
        active: gallery.capture !== null
        sourceComponent: EmptyStage {
            capture: gallery.capture
        }
    }

    Loader {
        objectName: "liveScreenLoader"
        x: 40
        y: 520
        width: 240
        height: 320
        active: gallery.capture !== null
        sourceComponent: LiveScreen {
            objectName: "liveScreen"
            capture: gallery.capture
            recording: true
        }
    }

    Loader {
        objectName: "idleLiveScreenLoader"
        x: 280
        y: 520
        width: 240
        // At scale 2 the picture's frame leaves half a pixel above and below it.
        height: 319
        active: gallery.capture !== null
        sourceComponent: LiveScreen {
            objectName: "idleLiveScreen"
            capture: gallery.capture
            recording: false
        }
    }

    Column {
        x: 580
        y: 30
        width: 480
        spacing: 14

        Repeater {
            // idle, recording before its first bytes, recording, finishing
            model: [{ "phase": RecordingEngine.Phase.idle, "size": 0 },
                { "phase": RecordingEngine.Phase.recording, "size": 0 },
                { "phase": RecordingEngine.Phase.recording, "size": 48200000 },
                { "phase": RecordingEngine.Phase.finishing, "size": 48200000 }]
            RecordCapsule {
                required property var modelData
                required property int index
                objectName: "capsule" + index
                state: modelData.phase
                duration: 125.4
                fileSize: modelData.size
            }
        }

        Rectangle {
            width: 280
            height: rows.implicitHeight + 20
            color: Theme.sidebarBackground

            Column {
                id: rows
                x: 12
                y: 10
                width: 256
                spacing: 2

                RecordingRow {
                    objectName: "hoveredRow"
                    width: parent.width
                    recording: ({ "url": gallery.recordingURL, "date": gallery.recordingDate, "size": 48200000 })
                    thumbnail: gallery.thumbnail
                    duration: 125.4
                }
                RecordingRow {
                    width: parent.width
                    recording: ({ "url": gallery.recordingURL, "date": new Date(Date.now() - 26 * 3600 * 1000), "size": 0 })
                }
            }
        }

        SavedToast {
            objectName: "studioToast"
            url: gallery.recordingURL
            duration: 42.7
            size: 1234567
            studio: true
        }
        SavedToast {
            url: gallery.recordingURL
            duration: 42.7
            size: 0
            studio: false
        }

        Rectangle {
            width: 240
            height: facts.implicitHeight + 24
            radius: 12
            color: Theme.cardBackground

            Column {
                id: facts
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 8

                InfoRow {
                    width: parent.width
                    icon: "iphone.gen3"
                    label: "Model"
                    value: "A phone with a very long name indeed"
                }
                InfoRow {
                    width: parent.width
                    icon: "aspectratio"
                    label: "Screen"
                    value: "1170 × 2532"
                }
                InfoRow {
                    width: parent.width
                    icon: "speedometer"
                    label: "Refresh"
                    value: "60 Hz"
                }
            }
        }

        Row {
            spacing: 24

            MothMark {
                objectName: "smallMark"
                width: 26
                height: 25
            }
            MothMark {
                objectName: "largeMark"
                width: 144
                height: 136
            }
        }
    }
}
