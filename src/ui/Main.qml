import QtQuick
import QtQuick.Controls
import PixmothMirror

// The window's frame: its size, colours, menus and keys come first, so that it shows at once;
// the content (WindowContent.qml) is made once the models are set, which the application does
// after the window's first frame is on the screen.
ApplicationWindow {
    id: window

    property CaptureManager capture
    property RecordingEngine recorder
    property RecordingsLibrary library
    property StudioLink studio
    // The video sink that draws the live picture in a window of its own; empty: the scene draws
    // it. Set before the models.
    property string pictureSink
    readonly property bool modelsSet: capture !== null && recorder !== null && library !== null && studio !== null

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

    function toggleRecording() {
        if (recorder && recorder.canToggle)
            recorder.toggle()
    }

    function showSaveFolder() {
        if (recorder)
            Desktop.open(recorder.saveDirectory)
    }

    function openDialog(name) {
        if (content)
            content[name].open()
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
                text: window.recorder ? ViewText.recordCommandTitle(window.recorder.state) : ""
                shortcutText: recordShortcut.nativeText
                enabled: window.recorder ? window.recorder.canToggle : false
                onTriggered: window.toggleRecording()
            }
            CommandItem {
                objectName: "recordSoundCommand"
                text: qsTr("Record Sound")
                checkable: true
                checked: window.recorder ? window.recorder.recordSound : false
                enabled: window.capture ? window.capture.mirrorsSound : false
                onTriggered: window.recorder.recordSound = checked
            }
            MenuSeparator {}
            CommandItem {
                text: qsTr("Show Recordings in Folder")
                shortcutText: revealShortcut.nativeText
                onTriggered: window.showSaveFolder()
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
                onTriggered: window.openDialog("shortcutsDialog")
            }
            CommandItem {
                objectName: "aboutCommand"
                text: qsTr("About Pixmoth Mirror")
                onTriggered: window.openDialog("aboutDialog")
            }
        }
    }

    // Window-wide keys, live while the menus are closed.
    Shortcut {
        id: recordShortcut
        sequence: "Ctrl+R"
        enabled: window.recorder ? window.recorder.canToggle : false
        onActivated: window.toggleRecording()
    }
    Shortcut {
        id: revealShortcut
        sequence: "Ctrl+Shift+O"
        onActivated: window.showSaveFolder()
    }
    Shortcut {
        id: quitShortcut
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }

    // What the first frame shows where the sidebar and its hairline will be (the stage is the
    // window's own colour).
    Rectangle {
        visible: window.content === null
        width: Theme.sidebarWidth
        height: parent.height
        color: Theme.sidebarBackground
        Rectangle {
            anchors.left: parent.right
            width: 1
            height: parent.height
            color: Theme.hairline
        }
    }

    // The content, made at once with every model in place.
    property Item content: null

    function makeContent() {
        if (!modelsSet || content !== null)
            return
        const component = Qt.createComponent("WindowContent.qml")
        content = component.createObject(window.contentItem, {
            "window": window,
            "capture": capture,
            "recorder": recorder,
            "library": library,
            "studio": studio,
            "pictureSink": pictureSink
        })
        if (content === null)
            console.error(component.errorString())
    }
    onModelsSetChanged: makeContent()
    Component.onCompleted: makeContent()
}
