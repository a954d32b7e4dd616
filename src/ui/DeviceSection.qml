import QtQuick
import QtQuick.Controls
import PixmothMirror

// The device picker when there is a choice, the running device's card, or a note that none is there.
Column {
    id: deviceSection

    required property CaptureManager capture

    spacing: 10

    SectionTitle {
        id: title
        text: qsTr("Device")
    }

    ComboBox {
        id: devicePicker
        objectName: "devicePicker"
        visible: deviceSection.capture.devices.length >= 2
        width: parent.width
        model: deviceSection.capture.devices
        textRole: "localizedName"
        valueRole: "uniqueID"
        currentIndex: {
            const devices = deviceSection.capture.devices
            for (let i = 0; i < devices.length; ++i) {
                if (devices[i].uniqueID === deviceSection.capture.selectedDeviceID)
                    return i
            }
            return -1
        }
        onActivated: deviceSection.capture.selectedDeviceID = currentValue
        // Labelled by the section's title; the chosen device is its value.
        Accessible.name: title.text
        Accessible.description: displayText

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
        // Room for every entry and the padding, within the window's margins.
        popup.height: Math.min(popup.contentItem.implicitHeight + popup.topPadding + popup.bottomPadding,
                               devicePicker.Window.height - popup.topMargin - popup.bottomMargin)
        popup.background: PopupBackground {}
    }

    Rectangle {
        id: deviceCard
        objectName: "deviceCard"
        visible: deviceSection.capture.isRunning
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
                label: qsTr("Model")
                value: ViewText.deviceModelText(deviceSection.capture.selectedDeviceName)
            }
            InfoRow {
                width: parent.width
                icon: "aspectratio"
                label: qsTr("Screen")
                value: ViewText.screenSizeText(deviceSection.capture.frameSize)
            }
            InfoRow {
                width: parent.width
                visible: deviceSection.capture.hasRefreshRate
                icon: "speedometer"
                label: qsTr("Refresh")
                value: ViewText.refreshRateText(deviceSection.capture.refreshRate)
            }
            InfoRow {
                objectName: "soundRow"
                width: parent.width
                icon: "audio-volume-high-symbolic"
                label: qsTr("Sound")
                value: ViewText.soundSourceText(deviceSection.capture.selectedDeviceSoundName)
            }
        }
    }

    SectionNote {
        objectName: "nothingConnected"
        visible: !deviceSection.capture.isRunning
        text: qsTr("Nothing connected yet.")
    }
}
