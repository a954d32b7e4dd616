import QtQuick
import QtQuick.Controls
import PixmothMirror

ApplicationWindow {
    id: window

    required property CaptureManager capture
    required property RecordingEngine recorder
    required property RecordingsLibrary library
    required property StudioLink studio
    // The video sink that draws the live picture in a window of its own; empty: the scene draws it.
    property string pictureSink

    title: "Pixmoth Mirror"
    width: 1040
    height: 760
    minimumWidth: 820
    minimumHeight: 600
    visible: true
    color: Theme.windowBackground

    // Fusion with a dark palette whatever the desktop's scheme; the accent is the highlight.
    palette {
        window: Theme.sidebarBackground
        windowText: "white"
        base: Theme.cardBackground
        alternateBase: Theme.sidebarBackground
        text: "white"
        button: Theme.cardBackground
        buttonText: "white"
        brightText: "white"
        highlight: Theme.accentBlue
        highlightedText: "white"
        link: Theme.accentBlue
        toolTipBase: Theme.cardBackground
        toolTipText: "white"
        placeholderText: Theme.tertiaryText
        light: Qt.rgba(1, 1, 1, 0.16)
        midlight: Qt.rgba(1, 1, 1, 0.12)
        mid: Qt.rgba(1, 1, 1, 0.08)
        dark: Qt.rgba(0, 0, 0, 0.6)
        shadow: "black"
        disabled.windowText: Theme.tertiaryText
        disabled.text: Theme.tertiaryText
        disabled.buttonText: Theme.tertiaryText
    }

    readonly property int recorderPhase: recorder.state

    function toggleRecording() {
        if (recorder.canToggle)
            recorder.toggle()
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
        window.openMenu(0)
    }

    function openMenu(index) {
        const title = menus.itemAt(index)
        if (title && !menus.menuAt(index).visible)
            title.triggered()
    }

    MenuBarKeys {
        target: window
        onAltTapped: window.toggleMenuBar()
    }
    Shortcut {
        sequence: "F10"
        context: Qt.ApplicationShortcut
        onActivated: window.toggleMenuBar()
    }

    // The titles' access keys (Alt+F, Alt+R).
    Shortcut {
        sequence: "Alt+F"
        onActivated: window.openMenu(0)
    }
    Shortcut {
        sequence: "Alt+R"
        onActivated: window.openMenu(1)
    }
    Shortcut {
        sequence: "Alt+H"
        onActivated: window.openMenu(2)
    }

    menuBar: MenuBar {
        id: menus
        objectName: "menuBar"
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
                text: ViewText.recordCommandTitle(window.recorderPhase)
                shortcutText: recordShortcut.nativeText
                enabled: window.recorder.canToggle
                onTriggered: window.toggleRecording()
            }
            CommandItem {
                objectName: "recordSoundCommand"
                text: qsTr("Record Sound")
                checkable: true
                checked: window.recorder.recordSound
                enabled: window.capture.mirrorsSound
                onTriggered: window.recorder.recordSound = checked
            }
            MenuSeparator {}
            CommandItem {
                text: qsTr("Show Recordings in Folder")
                shortcutText: revealShortcut.nativeText
                onTriggered: Desktop.open(window.recorder.saveDirectory)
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
                onTriggered: shortcutsDialog.open()
            }
            CommandItem {
                objectName: "aboutCommand"
                text: qsTr("About Pixmoth Mirror")
                onTriggered: aboutDialog.open()
            }
        }
    }

    AboutDialog {
        id: aboutDialog
        objectName: "aboutDialog"
    }
    ShortcutsDialog {
        id: shortcutsDialog
        objectName: "shortcutsDialog"
    }

    // Window-wide keys, live while the menus are closed.
    Shortcut {
        id: recordShortcut
        sequence: "Ctrl+R"
        enabled: window.recorder.canToggle
        onActivated: window.toggleRecording()
    }
    Shortcut {
        id: revealShortcut
        sequence: "Ctrl+Shift+O"
        onActivated: Desktop.open(window.recorder.saveDirectory)
    }
    Shortcut {
        id: quitShortcut
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }

    ContentView {
        anchors.fill: parent
        capture: window.capture
        recorder: window.recorder
        library: window.library
        studio: window.studio
        pictureSink: window.pictureSink
        shown: window.visible
    }
}
