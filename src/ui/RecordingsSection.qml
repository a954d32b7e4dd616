import QtQuick
import PixmothMirror

// The save folder's recordings, or a note while there are none.
Column {
    id: recordingsSection

    required property RecordingsLibrary library

    spacing: 10

    SectionTitle {
        text: "Recordings"
    }

    SectionNote {
        objectName: "noRecordings"
        visible: recordingsSection.library.count === 0
        text: "Your recordings will appear here."
    }

    Column {
        objectName: "recordingRows"
        visible: recordingsSection.library.count > 0
        x: -8
        width: parent.width + 16
        spacing: 2

        Repeater {
            model: recordingsSection.library.model
            delegate: RecordingRow {
                required property var model

                width: parent ? parent.width : 0
                recording: ({ "url": model.url, "date": model.date, "size": model.size })
                thumbnail: model.hasThumbnail ? model.thumbnailSource : ""
                duration: model.hasDuration ? model.duration : undefined
                onTrash: recordingsSection.library.trashURL(model.url)
            }
        }
    }
}
