/*
 * Builds a device's ID from the first key that is not empty, with a prefix for its kind so that
 * equal text from two kinds cannot collide.
 */
#include "capture/DeviceKeys.h"

namespace pixmoth::capture {

QString stableDeviceID(const DeviceKeys& keys, const QString& displayName)
{
    if (!keys.serial.isEmpty())
        return QStringLiteral("usb-serial:") + keys.vendorID + QLatin1Char(':') + keys.productID + QLatin1Char(':')
            + keys.serial;
    if (!keys.busPath.isEmpty())
        return QStringLiteral("bus-path:") + keys.busPath;
    if (!keys.node.isEmpty())
        return QStringLiteral("node:") + keys.node;
    return QStringLiteral("name:") + displayName;
}

} // namespace pixmoth::capture
