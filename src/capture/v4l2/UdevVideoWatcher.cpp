/*
 * Lists the video4linux nodes and signals when they may have changed. nodes() scans afresh on each
 * call and needs only the udev context, so it still works when the event monitor could not be set
 * up. The monitor's descriptor drives receive() through a socket notifier; the signal carries no
 * details, so a listener calls nodes() to learn the new state.
 */
#include "capture/v4l2/UdevVideoWatcher.h"

#include "core/DiagnosticLine.h"

#include <libudev.h>

namespace pixmoth::capture::v4l2 {

namespace {

constexpr const char* subsystem = "video4linux";

// A property that is not set gives an empty string, the same as a blank one.
QString property(udev_device* device, const char* name)
{
    const char* value = udev_device_get_property_value(device, name);
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

// Copies the strings, so the keys outlive the device. nodes() passes only devices that have a
// device node.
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

void UdevUnref::operator()(udev* object) const
{
    udev_unref(object);
}
void UdevUnref::operator()(udev_monitor* object) const
{
    udev_monitor_unref(object);
}
void UdevUnref::operator()(udev_enumerate* object) const
{
    udev_enumerate_unref(object);
}
void UdevUnref::operator()(udev_device* object) const
{
    udev_device_unref(object);
}

UdevVideoWatcher::UdevVideoWatcher(QObject* parent)
    : VideoNodeWatcher(parent)
    , m_udev(udev_new())
{
    if (!m_udev) {
        core::printDiagnostic(QStringLiteral("[Capture] udev is unavailable; V4L2 devices are not watched"));
        return;
    }
    // The "udev" source delivers events after the udev daemon has run its rules, unlike "kernel",
    // which reports them earlier.
    m_monitor.reset(udev_monitor_new_from_netlink(m_udev.get(), "udev"));
    // The filter has to be added before receiving is enabled, so the order of these conditions
    // matters.
    if (m_monitor && udev_monitor_filter_add_match_subsystem_devtype(m_monitor.get(), subsystem, nullptr) >= 0
        && udev_monitor_enable_receiving(m_monitor.get()) >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(m_monitor.get()), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &UdevVideoWatcher::receive);
    } else {
        core::printDiagnostic(QStringLiteral("[Capture] udev events are unavailable; V4L2 hot-plug is not noticed"));
    }
}

UdevVideoWatcher::~UdevVideoWatcher() = default;

std::vector<DeviceKeys> UdevVideoWatcher::nodes()
{
    std::vector<DeviceKeys> found;
    if (!m_udev)
        return found;
    const UdevRef<udev_enumerate> enumerate(udev_enumerate_new(m_udev.get()));
    if (!enumerate)
        return found;
    udev_enumerate_add_match_subsystem(enumerate.get(), subsystem);
    udev_enumerate_scan_devices(enumerate.get());
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get()))
    {
        // List entries are named by syspath. A device unplugged since the scan can give null here,
        // and one without a device node cannot be opened; both are skipped.
        const UdevRef<udev_device> device(udev_device_new_from_syspath(m_udev.get(), udev_list_entry_get_name(entry)));
        if (device && udev_device_get_devnode(device.get()))
            found.push_back(keysOf(device.get()));
    }
    return found;
}

void UdevVideoWatcher::receive()
{
    bool changed = false;
    // Reads until nothing is queued, so a burst of three events ends in one nodesChanged. The
    // devices themselves are dropped, since only the fact of a change is passed on.
    while (const UdevRef<udev_device> device{ udev_monitor_receive_device(m_monitor.get()) })
        changed = true;
    if (changed)
        Q_EMIT nodesChanged();
}

} // namespace pixmoth::capture::v4l2
