import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import PixmothMirror

// The left column: name and status, the device, studio and recordings sections, and the save folder.
Rectangle {
    id: sidebar

    required property CaptureManager capture
    required property RecordingEngine recorder
    required property RecordingsLibrary library
    required property StudioLink studio

    readonly property real contentWidth: width - 40

    color: Theme.sidebarBackground

    component SectionTitle: Text {
        font.pointSize: Typography.points(11)
        font.weight: Font.DemiBold
        font.letterSpacing: 0.6
        font.capitalization: Font.AllUppercase
        color: Theme.tertiaryText
    }

    component Note: Text {
        font.pointSize: Typography.points(12.5)
        color: Theme.tertiaryText
    }

    // Header
    Row {
        id: header
        x: 20
        y: 46
        width: sidebar.contentWidth
        height: Math.max(mark.height, titles.implicitHeight)
        spacing: 10

        MothMark {
            id: mark
            width: 26
            height: 25
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
        }

        Column {
            id: titles
            anchors.verticalCenter: parent.verticalCenter
            width: header.width - mark.width - header.spacing
            spacing: 1

            Text {
                text: "Pixmoth Mirror"
                font.pointSize: Typography.points(15)
                font.weight: Font.DemiBold
                color: "white"
            }
            Text {
                objectName: "statusLine"
                width: parent.width
                text: TextFormat.statusLine(sidebar.recorder.state, sidebar.recorder.duration,
                                            sidebar.capture.isRunning)
                font.pointSize: Typography.points(12)
                maximumLineCount: 1
                elide: Text.ElideRight
                color: TextFormat.statusLineInRed(sidebar.recorder.state) ? Theme.recordRed
                                                                         : Theme.secondaryText
            }
        }
    }

    // Body
    Flickable {
        id: body
        anchors.top: header.bottom
        anchors.topMargin: 22
        anchors.bottom: footer.top
        anchors.left: parent.left
        anchors.right: parent.right
        clip: true
        contentWidth: width
        contentHeight: sections.height + 20
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: sections
            x: 20
            width: sidebar.contentWidth
            spacing: 26

            Column {
                id: deviceSection
                width: parent.width
                spacing: 10

                SectionTitle {
                    text: "Device"
                }

                ComboBox {
                    id: devicePicker
                    objectName: "devicePicker"
                    visible: sidebar.capture.devices.length >= 2
                    width: parent.width
                    model: sidebar.capture.devices
                    textRole: "localizedName"
                    valueRole: "uniqueID"
                    currentIndex: {
                        const devices = sidebar.capture.devices
                        for (let i = 0; i < devices.length; ++i) {
                            if (devices[i].uniqueID === sidebar.capture.selectedDeviceID)
                                return i
                        }
                        return -1
                    }
                    onActivated: sidebar.capture.selectedDeviceID = currentValue

                    // Dark, rounded and without light edges; long names keep both ends.
                    contentItem: Text {
                        leftPadding: 12
                        rightPadding: devicePicker.indicator.width + 8
                        text: devicePicker.displayText
                        elide: Text.ElideMiddle
                        verticalAlignment: Text.AlignVCenter
                        font.pointSize: Typography.points(12.5)
                        color: "white"
                    }
                    background: Rectangle {
                        implicitHeight: 30
                        radius: 8
                        color: devicePicker.pressed ? Theme.popupBackground : Theme.cardBackground
                        border.width: devicePicker.visualFocus ? 2 : 1
                        border.color: devicePicker.visualFocus ? Theme.accentBlue : Qt.rgba(0, 0, 0, 0.55)
                    }
                    delegate: ItemDelegate {
                        id: deviceEntry
                        required property var modelData
                        required property int index
                        width: devicePicker.width - 10
                        highlighted: devicePicker.highlightedIndex === index
                        contentItem: Text {
                            text: deviceEntry.modelData.localizedName
                            elide: Text.ElideMiddle
                            verticalAlignment: Text.AlignVCenter
                            font.pointSize: Typography.points(12.5)
                            color: "white"
                        }
                        background: Rectangle {
                            radius: 5
                            color: deviceEntry.highlighted ? Theme.accentBlue : "transparent"
                        }
                    }
                    popup.padding: 5
                    popup.background: PopupBackground {}
                }

                Rectangle {
                    id: deviceCard
                    objectName: "deviceCard"
                    visible: sidebar.capture.isRunning
                    width: parent.width
                    height: cardRows.implicitHeight + 24
                    radius: 12
                    color: Theme.cardBackground

                    Column {
                        id: cardRows
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 8

                        InfoRow {
                            width: parent.width
                            icon: "iphone.gen3"
                            label: "Model"
                            value: TextFormat.deviceModel(sidebar.capture.selectedDeviceName)
                        }
                        InfoRow {
                            width: parent.width
                            icon: "aspectratio"
                            label: "Screen"
                            value: TextFormat.screenSize(sidebar.capture.frameSize)
                        }
                        InfoRow {
                            width: parent.width
                            visible: TextFormat.showsRefreshRate(sidebar.capture.refreshRate)
                            icon: "speedometer"
                            label: "Refresh"
                            value: TextFormat.refreshRate(sidebar.capture.refreshRate)
                        }
                    }
                }

                Note {
                    objectName: "nothingConnected"
                    visible: !sidebar.capture.isRunning
                    text: "Nothing connected yet."
                }
            }

            Column {
                id: studioSection
                width: parent.width
                spacing: 10

                SectionTitle {
                    text: "Studio"
                }

                Text {
                    objectName: "studioServiceProblem"
                    visible: sidebar.studio.serviceProblem !== ""
                    width: parent.width
                    text: sidebar.studio.serviceProblem
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: Typography.points(12)
                    color: Theme.recordRed
                }

                Row {
                    visible: sidebar.studio.connected
                    width: parent.width
                    spacing: 10

                    Item {
                        width: 16
                        height: 18
                        SymbolImage {
                            anchors.centerIn: parent
                            name: "link"
                            pointSize: 12
                            color: Theme.accentBlue
                        }
                    }

                    Column {
                        width: parent.width - 26
                        spacing: 3

                        Text {
                            text: "Connected to Pixmoth Studio"
                            font.pointSize: Typography.points(12.5)
                            font.weight: Font.Medium
                            color: "white"
                        }
                        Text {
                            objectName: "studioHost"
                            visible: TextFormat.showsStudioHost(sidebar.studio.host)
                            width: parent.width
                            text: sidebar.studio.host
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            font.pointSize: Typography.points(11.5)
                            color: Theme.tertiaryText
                        }
                        Text {
                            width: parent.width
                            text: "New recordings go straight into your project."
                            wrapMode: Text.WordWrap
                            font.pointSize: Typography.points(12)
                            color: Theme.secondaryText
                        }
                    }
                }

                Column {
                    visible: !sidebar.studio.connected
                    width: parent.width
                    spacing: 10

                    Text {
                        width: parent.width
                        text: "Open the Screens step of a project and recordings land there on their own."
                        wrapMode: Text.WordWrap
                        font.pointSize: Typography.points(12)
                        color: Theme.secondaryText
                    }

                    PressScale {
                        id: studioButton
                        objectName: "openStudioButton"
                        text: "Open Pixmoth Studio"
                        focusRadius: height / 2 + 3
                        onClicked: Desktop.open(AppInfo.studioURL)

                        contentItem: Rectangle {
                            implicitWidth: studioLabel.implicitWidth + 28
                            implicitHeight: 30
                            radius: height / 2
                            color: Theme.accentBlue

                            Row {
                                id: studioLabel
                                anchors.centerIn: parent
                                spacing: 6
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: studioButton.text
                                    font.pointSize: Typography.points(12.5)
                                    font.weight: Font.DemiBold
                                    color: "white"
                                }
                                SymbolImage {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "arrow.up.right"
                                    pointSize: 10
                                    color: "white"
                                }
                            }
                        }
                    }
                }
            }

            Column {
                id: recordingsSection
                width: parent.width
                spacing: 10

                SectionTitle {
                    text: "Recordings"
                }

                Note {
                    objectName: "noRecordings"
                    visible: sidebar.library.count === 0
                    text: "Your recordings will appear here."
                }

                Column {
                    objectName: "recordingRows"
                    visible: sidebar.library.count > 0
                    x: -8
                    width: parent.width + 16
                    spacing: 2

                    Repeater {
                        model: sidebar.library.model
                        delegate: RecordingRow {
                            required property var model

                            width: parent ? parent.width : 0
                            recording: ({ "url": model.url, "date": model.date, "size": model.size })
                            thumbnail: model.hasThumbnail ? model.thumbnailSource : ""
                            duration: model.hasDuration ? model.duration : undefined
                            onTrash: sidebar.library.trashURL(model.url)
                        }
                    }
                }
            }
        }
    }

    // Footer
    Item {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 44

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 1
            color: Theme.hairline
            z: 1
        }

        Row {
            x: 20
            width: parent.width - 40
            height: parent.height
            spacing: 8

            AbstractButton {
                id: folderButton
                objectName: "folderButton"
                width: parent.width - folderMenuButton.width - parent.spacing
                height: parent.height
                hoverEnabled: true
                onClicked: Desktop.open(sidebar.recorder.saveDirectory)
                Accessible.name: TextFormat.displayPath(sidebar.recorder.saveDirectory)
                Accessible.description: folderTip.text

                AppToolTip {
                    id: folderTip
                    text: "Show in Folder"
                    visible: folderButton.hovered
                    delay: 700
                }

                FocusRing {
                    control: folderButton
                    gap: 0
                    anchors.topMargin: 6
                    anchors.bottomMargin: 6
                }

                contentItem: Row {
                    spacing: 7
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "folder"
                        pointSize: 11.5
                        color: Theme.secondaryText
                    }
                    Text {
                        objectName: "folderPath"
                        anchors.verticalCenter: parent.verticalCenter
                        width: folderButton.width - x
                        text: TextFormat.displayPath(sidebar.recorder.saveDirectory)
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        font.pointSize: Typography.points(12)
                        color: Theme.secondaryText
                    }
                }
                background: Item {}
            }

            AbstractButton {
                id: folderMenuButton
                objectName: "folderMenuButton"
                anchors.verticalCenter: parent.verticalCenter
                width: menuSymbol.implicitWidth + 4
                height: menuSymbol.implicitHeight + 4
                onClicked: folderMenu.open()
                Accessible.name: "Save folder"
                Accessible.role: Accessible.ButtonMenu

                FocusRing {
                    control: folderMenuButton
                    radius: height / 2 + 3
                }

                contentItem: SymbolImage {
                    id: menuSymbol
                    name: "ellipsis.circle"
                    pointSize: 13
                    color: Theme.secondaryText
                }
                background: Item {}

                AppMenu {
                    id: folderMenu
                    objectName: "folderMenu"
                    y: -height

                    CommandItem {
                        text: "Choose Folder\u2026"
                        onTriggered: folderDialog.open()
                    }
                    CommandItem {
                        objectName: "resetFolderEntry"
                        text: TextFormat.resetEntryTitle(sidebar.recorder.defaultSaveDirectory())
                        enabled: TextFormat.resetEntryEnabled(sidebar.recorder.saveDirectory,
                                                              sidebar.recorder.defaultSaveDirectory())
                        onTriggered: sidebar.recorder.resetSaveDirectory()
                    }
                }
            }
        }
    }

    FolderDialog {
        id: folderDialog
        objectName: "folderDialog"
        title: "Choose where Pixmoth Mirror saves recordings"
        acceptLabel: "Use Folder"
        currentFolder: sidebar.recorder.saveDirectory
        onAccepted: {
            if (selectedFolder.toString() !== "")
                sidebar.recorder.setSaveDirectory(selectedFolder)
        }
    }
}
