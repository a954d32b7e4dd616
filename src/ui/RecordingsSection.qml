import QtQuick
import PixmothMirror

// The save folder's recordings, or a note while there are none. The list is one Tab stop: the
// arrow keys move between its rows, and the current row takes the keys of its own actions.
Column {
    id: recordingsSection

    required property RecordingsLibrary library

    spacing: 10

    SectionTitle {
        id: title
        text: qsTr("Recordings")
    }

    SectionNote {
        objectName: "noRecordings"
        visible: recordingsSection.library.count === 0
        text: qsTr("Your recordings will appear here.")
    }

    FocusScope {
        id: list
        objectName: "recordingList"
        visible: recordingsSection.library.count > 0
        x: -8
        width: parent.width + 16
        height: rows.height
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: title.text

        // The row the keys act on; it stays in range as rows come and go.
        property int currentIndex: 0
        readonly property int count: rowRepeater.count
        onCountChanged: currentIndex = Math.max(0, Math.min(currentIndex, count - 1))

        function move(step) {
            if (count > 0)
                currentIndex = Math.max(0, Math.min(currentIndex + step, count - 1))
        }

        Keys.onUpPressed: move(-1)
        Keys.onDownPressed: move(1)
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Home)
                currentIndex = 0
            else if (event.key === Qt.Key_End)
                currentIndex = Math.max(0, count - 1)
            else
                return
            event.accepted = true
        }

        Column {
            id: rows
            objectName: "recordingRows"
            width: parent.width
            spacing: 2

            Repeater {
                id: rowRepeater
                model: recordingsSection.library.model
                delegate: RecordingRow {
                    required property var model
                    required property int index

                    width: parent ? parent.width : 0
                    recording: ({ "url": model.url, "date": model.date, "size": model.size })
                    thumbnail: model.hasThumbnail ? model.thumbnailSource : ""
                    duration: model.hasDuration ? model.duration : undefined
                    current: index === list.currentIndex
                    focus: current
                    onTrash: recordingsSection.library.trashURL(model.url)
                }
            }
        }
    }
}
