/*
 * Merges, filters, searches and describes lists of capture devices without keeping any state.
 * mergeDevices leaves out null entries, and screenDevices, discoveryStatus and containsDevice read
 * devices without a null check, so they need a list like the one it returns. The texts built here
 * are a device's label, a quoted list and a discovery status.
 */
#include "capture/DeviceDiscovery.h"

#include <QSet>
#include <algorithm>

namespace pixmoth::capture {

std::vector<CaptureDevicePtr> mergeDevices(
    const std::vector<CaptureDevicePtr>& muxed, const std::vector<CaptureDevicePtr>& video)
{
    std::vector<CaptureDevicePtr> merged;
    QSet<QString> seen;
    // The muxed list goes first, so a device that both lists hold under one uniqueID is kept as
    // its muxed entry.
    for (const auto* list : { &muxed, &video }) {
        for (const auto& device : *list) {
            if (!device)
                continue;
            const QString id = device->uniqueID();
            if (seen.contains(id))
                continue;
            seen.insert(id);
            merged.push_back(device);
        }
    }
    return merged;
}

std::vector<CaptureDevicePtr> screenDevices(const std::vector<CaptureDevicePtr>& devices)
{
    std::vector<CaptureDevicePtr> screens;
    // Only the end of the name counts: "HD Camera" is dropped, "Camera 2" stays.
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(screens), [](const CaptureDevicePtr& device) {
        return !device->localizedName().toLower().endsWith(QStringLiteral("camera"));
    });
    return screens;
}

QString deviceLabel(const CaptureDevice& device)
{
    return device.localizedName() + QStringLiteral(" [") + device.modelID() + QLatin1Char(']');
}

QString renderList(const QStringList& entries)
{
    // No entries give [], and an empty entry gives a pair of quotes.
    QString text = QStringLiteral("[");
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0)
            text += QStringLiteral(", ");
        text += QLatin1Char('"');
        for (const QChar c : entries[i]) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                text += QLatin1Char('\\');
            text += c;
        }
        text += QLatin1Char('"');
    }
    text += QLatin1Char(']');
    return text;
}

QString discoveryStatus(const std::vector<CaptureDevicePtr>& devices)
{
    if (devices.empty())
        return QString::fromUtf16(lookingForDevicesText);
    if (devices.size() == 1)
        return QStringLiteral("Found ") + devices.front()->localizedName();
    return QStringLiteral("Found %1 devices").arg(devices.size());
}

bool containsDevice(const std::vector<CaptureDevicePtr>& devices, const QString& uniqueID)
{
    // An empty list gives false.
    return std::any_of(
        devices.begin(), devices.end(), [&](const CaptureDevicePtr& device) { return device->uniqueID() == uniqueID; });
}

} // namespace pixmoth::capture
