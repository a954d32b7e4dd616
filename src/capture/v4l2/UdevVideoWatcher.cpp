#include "capture/v4l2/UdevVideoWatcher.h"

#include "core/DiagnosticLine.h"

#include <libudev.h>

namespace pixmoth::capture::v4l2 {

namespace {

constexpr const char* subsystem = "video4linux";

QString property(udev_device* device, const char* name)
{
    const char* value = udev_device_get_property_value(device, name);
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

DeviceKeys keysOf(udev_device* device)
{
    DeviceKeys keys;
    keys.node = QString::fromUtf8(udev_device_get_devnode(device));
    keys.serial = property(device, "ID_SERIAL");
    keys.vendorID = property(device, "ID_VENDOR_ID");
    keys.productID = property(device, "ID_MODEL_ID");
    keys.busPath = property(device, "ID_PATH");
    keys.product = property(device, "ID_V4L_PRODUCT");
    keys.udevCapabilities = property(device, "ID_V4L_CAPABILITIES");
    return keys;
}

} // namespace

UdevVideoWatcher::UdevVideoWatcher(QObject* parent)
    : VideoNodeWatcher(parent)
    , m_udev(udev_new())
{
    if (!m_udev) {
        core::printDiagnostic(QStringLiteral("[Capture] udev is unavailable; V4L2 devices are not watched"));
        return;
    }
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (m_monitor && udev_monitor_filter_add_match_subsystem_devtype(m_monitor, subsystem, nullptr) >= 0
        && udev_monitor_enable_receiving(m_monitor) >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &UdevVideoWatcher::receive);
    } else {
        core::printDiagnostic(QStringLiteral("[Capture] udev events are unavailable; V4L2 hot-plug is not noticed"));
    }
}

UdevVideoWatcher::~UdevVideoWatcher()
{
    m_notifier.reset();
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

std::vector<DeviceKeys> UdevVideoWatcher::nodes()
{
    std::vector<DeviceKeys> found;
    if (!m_udev)
        return found;
    udev_enumerate* enumerate = udev_enumerate_new(m_udev);
    if (!enumerate)
        return found;
    udev_enumerate_add_match_subsystem(enumerate, subsystem);
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
    {
        udev_device* device = udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(entry));
        if (!device)
            continue;
        if (udev_device_get_devnode(device))
            found.push_back(keysOf(device));
        udev_device_unref(device);
    }
    udev_enumerate_unref(enumerate);
    return found;
}

void UdevVideoWatcher::receive()
{
    bool changed = false;
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
        changed = true;
        udev_device_unref(device);
    }
    if (changed)
        Q_EMIT nodesChanged();
}

} // namespace pixmoth::capture::v4l2
