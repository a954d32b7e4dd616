import QtQuick
import PixmothMirror

// The record controls at the bottom of the live stage, following the recording engine.
RecordCapsule {
    id: root

    required property RecordingEngine recorder

    state: recorder.state
    duration: recorder.duration
    fileSize: recorder.fileSize
    action: () => root.recorder.toggle()
}
