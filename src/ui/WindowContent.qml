import QtQuick
import QtQuick.Controls
import PixmothMirror

// The window's content inside Main.qml's frame: the menu bar and its keys, the sidebar and the
// stage, and the dialogs the menus open. Made once the models are there. A focus scope, so that
// the focus it held comes back whole when the window hands it back.
FocusScope {
    id: content

    anchors.fill: parent
    focus: true

    required property Window window
    required property CaptureManager capture
    required property RecordingEngine recorder
    required property RecordingsLibrary library
    required property StudioLink studio
    required property string pictureSink
    required property DesktopFolderChooser folderChooser

    readonly property AboutDialog aboutDialog: about
    readonly property ShortcutsDialog shortcutsDialog: shortcuts

    function toggleRecording() {
        if (recorder.canToggle)
            recorder.toggle()
    }

    function showSaveFolder() {
        Desktop.open(recorder.saveDirectory)
    }

    // F10 or Alt on its own opens the first menu, and closes an open one.
    function toggleMenuBar() {
        for (let i = 0; i < menus.count; ++i) {
            const menu = menus.menuAt(i)
            if (menu.visible) {
                menu.dismiss()
                return
            }
        }
        openMenu(0)
    }

    function openMenu(index) {
        const title = menus.itemAt(index)
        if (title && !menus.menuAt(index).visible)
            title.triggered()
    }

    MenuBarKeys {
        target: content.window
        onAltTapped: content.toggleMenuBar()
    }
    Shortcut {
        sequence: "F10"
        context: Qt.ApplicationShortcut
        onActivated: content.toggleMenuBar()
    }

    // The titles' access keys (Alt+F, Alt+R).
    Shortcut {
        sequence: "Alt+F"
        onActivated: content.openMenu(0)
    }
    Shortcut {
        sequence: "Alt+R"
        onActivated: content.openMenu(1)
    }
    Shortcut {
        sequence: "Alt+H"
        onActivated: content.openMenu(2)
    }

    // Window-wide keys, live while the menus are closed.
    Shortcut {
        id: recordShortcut
        sequence: "Ctrl+R"
        enabled: content.recorder.canToggle
        onActivated: content.toggleRecording()
    }
    Shortcut {
        id: revealShortcut
        sequence: "Ctrl+Shift+O"
        onActivated: content.showSaveFolder()
    }
    Shortcut {
        id: quitShortcut
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }

    MenuBar {
        id: menus
        objectName: "menuBar"
        width: parent.width
        // The frame drew the bar this tall before it was made.
        height: content.window.menuBarHeight
        background: MenuBarBackground {}

        AppMenu {
            objectName: "fileMenu"
            title: qsTr("File")
            CommandItem {
                text: qsTr("Quit")
                shortcutText: quitShortcut.nativeText
                onTriggered: Qt.quit()
            }
        }
        AppMenu {
            objectName: "recordingMenu"
            title: qsTr("Recording")
            CommandItem {
                objectName: "recordCommand"
                text: ViewText.recordCommandTitle(content.recorder.state)
                shortcutText: recordShortcut.nativeText
                enabled: content.recorder.canToggle
                onTriggered: content.toggleRecording()
            }
            CommandItem {
                objectName: "recordSoundCommand"
                text: qsTr("Record Sound")
                checkable: true
                checked: content.recorder.recordSound
                enabled: content.capture.mirrorsSound
                onTriggered: content.recorder.recordSound = checked
            }
            MenuSeparator {}
            CommandItem {
                text: qsTr("Show Recordings in Folder")
                shortcutText: revealShortcut.nativeText
                onTriggered: content.showSaveFolder()
            }
            CommandItem {
                text: qsTr("Open Pixmoth Studio")
                onTriggered: Desktop.open(AppInfo.studioURL)
            }
        }
        AppMenu {
            objectName: "helpMenu"
            title: qsTr("Help")
            CommandItem {
                objectName: "shortcutsCommand"
                text: qsTr("Keyboard Shortcuts")
                onTriggered: shortcuts.open()
            }
            CommandItem {
                objectName: "aboutCommand"
                text: qsTr("About Pixmoth Mirror")
                onTriggered: about.open()
            }
        }
    }

    AboutDialog {
        id: about
        objectName: "aboutDialog"
    }
    ShortcutsDialog {
        id: shortcuts
        objectName: "shortcutsDialog"
    }

    ContentView {
        anchors.top: menus.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        capture: content.capture
        recorder: content.recorder
        library: content.library
        studio: content.studio
        pictureSink: content.pictureSink
        folderChooser: content.folderChooser
        shown: content.window.visible
    }
}
