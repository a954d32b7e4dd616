#pragma once

#include "capture/CaptureLayer.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace pixmoth::capture {

// The muxed list followed by the video list, each uniqueID kept at its first occurrence.
std::vector<CaptureDevicePtr> mergeDevices(
    const std::vector<CaptureDevicePtr>& muxed, const std::vector<CaptureDevicePtr>& video);

// Drops devices whose lower-cased name ends with "camera": those are cameras, not screens.
std::vector<CaptureDevicePtr> screenDevices(const std::vector<CaptureDevicePtr>& devices);

// "name [modelID]"
QString deviceLabel(const CaptureDevice& device);

// ["a", "b \"c\""]: each entry quoted, quotes and backslashes escaped.
QString renderList(const QStringList& entries);

// One text of each device, in the list's order: `deviceTexts(devices, deviceLabel)`,
// `deviceTexts(devices, &CaptureDevice::localizedName)`.
template <typename Text> QStringList deviceTexts(const std::vector<CaptureDevicePtr>& devices, Text text)
{
    QStringList texts;
    for (const auto& device : devices) {
        if (device)
            texts << std::invoke(text, *device);
    }
    return texts;
}

// The discovery text for the devices found.
QString discoveryStatus(const std::vector<CaptureDevicePtr>& devices);

// Whether a device with this uniqueID is in the list.
bool containsDevice(const std::vector<CaptureDevicePtr>& devices, const QString& uniqueID);

inline constexpr char16_t lookingForDevicesText[] = u"Looking for devices\u2026";

} // namespace pixmoth::capture
