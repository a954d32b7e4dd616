#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace pixmoth::capture::android {

// One line of the adb server's long device list: "SERIAL  STATE usb:1-1 product:P model:M device:D
// transport_id:N".
struct AdbDeviceEntry {
    QString serial;
    QString state;
    QString product;
    QString model;
    QString device;
    bool operator==(const AdbDeviceEntry&) const = default;
};

struct AdbDeviceListParse {
    std::vector<AdbDeviceEntry> entries;
    // Lines that name no serial and state, as they came.
    QStringList oddLines;
};

// Parses one pushed list (the payload without its length prefix). Fields it does not know are
// ignored; a state of several words ("no permissions (…)") is kept whole.
AdbDeviceListParse parseAdbDeviceList(const QByteArray& payload);

// Ready to be mirrored: USB debugging is allowed.
bool isMirrorable(const AdbDeviceEntry& entry);
// Plugged in but waiting for the user: locked, or the debugging prompt not answered yet.
bool awaitsPermission(const AdbDeviceEntry& entry);

// The name a user knows the phone by: its model with underscores as spaces ("Pixel 7"); empty
// when the list gives none.
QString phoneName(const AdbDeviceEntry& entry);
// The device list's uniqueID of the phone.
QString phoneUniqueID(const QString& serial);

// What to tell the user about a phone that waits for permission.
QString permissionStatus(const QString& name);

} // namespace pixmoth::capture::android
