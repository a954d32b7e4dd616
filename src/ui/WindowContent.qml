import QtQuick
import QtQuick.Controls
import PixmothMirror

// The window's content under its menus: the sidebar and the stage, and the dialogs the menus
// open. Made inside Main.qml's frame once the models are there.
Item {
    id: content

    anchors.fill: parent
    focus: true

    required property ApplicationWindow window
    required property CaptureManager capture
    required property RecordingEngine recorder
    required property RecordingsLibrary library
    required property StudioLink studio
    required property string pictureSink

    readonly property AboutDialog aboutDialog: about
    readonly property ShortcutsDialog shortcutsDialog: shortcuts

    AboutDialog {
        id: about
        objectName: "aboutDialog"
    }
    ShortcutsDialog {
        id: shortcuts
        objectName: "shortcutsDialog"
    }

    ContentView {
        anchors.fill: parent
        capture: content.capture
        recorder: content.recorder
        library: content.library
        studio: content.studio
        pictureSink: content.pictureSink
        shown: content.window.visible
    }
}
