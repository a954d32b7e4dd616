#pragma once

#include <QString>

namespace pixmoth::capture {

// What the system says about one physical video device, whoever found it (the GStreamer
// monitor or our own V4L2 discovery).
struct DeviceKeys {
    QString serial;
    QString vendorID;
    QString productID;
    // The port it hangs on (udev's ID_PATH).
    QString busPath;
    // "/dev/video2".
    QString node;
    // udev's product name (ID_V4L_PRODUCT) and capability list (ID_V4L_CAPABILITIES, ":capture:").
    QString product;
    QString udevCapabilities;
};

// Stable across replugs and reboots where the system allows: the USB serial, else the port it
// hangs on, else its node, else its name.
QString stableDeviceID(const DeviceKeys& keys, const QString& displayName);

} // namespace pixmoth::capture
