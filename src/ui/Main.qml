import QtQuick
import PixmothMirror

// The window's frame: its size and colours, and where the menu bar and the sidebar will be, drawn
// with nothing but Qt Quick, so that it shows at once. The content (WindowContent.qml: the menus,
// the keys, the sidebar and the stage) is made once the models are set, which the application
// does after the window's first frame is on the screen.
Window {
    id: window

    property CaptureManager capture
    property RecordingEngine recorder
    property RecordingsLibrary library
    property StudioLink studio
    // The video sink that draws the live picture in a window of its own; empty: the scene draws
    // it. Set before the models.
    property string pictureSink
    // The desktop's folder chooser where the application uses its own; null: the Qt Quick one.
    property DesktopFolderChooser folderChooser
    readonly property bool modelsSet: capture !== null && recorder !== null && library !== null && studio !== null

    // The menu bar's height, known before the menu bar is made: its titles' line and their padding.
    readonly property int menuBarHeight: Math.max(20, Math.ceil(menuFont.height) + 12)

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

    FontMetrics {
        id: menuFont
        font: Qt.application.font
    }

    // What the first frame shows where the menu bar, the sidebar and its hairline will be (the
    // stage is the window's own colour).
    Item {
        visible: window.content === null
        anchors.fill: parent

        MenuBarBackground {
            width: parent.width
            height: window.menuBarHeight
        }
        Rectangle {
            y: window.menuBarHeight
            width: Theme.sidebarWidth
            height: parent.height - y
            color: Theme.sidebarBackground
            Rectangle {
                anchors.left: parent.right
                width: 1
                height: parent.height
                color: Theme.hairline
            }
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
            "pictureSink": pictureSink,
            "folderChooser": folderChooser
        })
        if (content === null)
            console.error(component.errorString())
    }
    onModelsSetChanged: makeContent()
    // A popup that closes hands the focus to the window's root; the content had it before.
    onActiveFocusItemChanged: {
        if (activeFocusItem === contentItem && content !== null)
            content.forceActiveFocus()
    }
    Component.onCompleted: makeContent()
}
