#pragma once

#include "capture/v4l2/V4l2Discovery.h"

#include <QSocketNotifier>
#include <memory>

struct udev;
struct udev_device;
struct udev_enumerate;
struct udev_monitor;

namespace pixmoth::capture::v4l2 {

// Drops one reference of a udev object by its own unref.
struct UdevUnref {
    void operator()(udev* object) const;
    void operator()(udev_monitor* object) const;
    void operator()(udev_enumerate* object) const;
    void operator()(udev_device* object) const;
};
template <typename T> using UdevRef = std::unique_ptr<T, UdevUnref>;

// The video4linux nodes udev knows, and its add, remove and change events. Main thread.
class UdevVideoWatcher final : public VideoNodeWatcher {
    Q_OBJECT

public:
    explicit UdevVideoWatcher(QObject* parent = nullptr);
    ~UdevVideoWatcher() override;

    std::vector<DeviceKeys> nodes() override;

private:
    void receive();

    UdevRef<udev> m_udev;
    UdevRef<udev_monitor> m_monitor;
    // Declared last: it watches the monitor's descriptor, so it goes first.
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace pixmoth::capture::v4l2
