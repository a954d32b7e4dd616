#pragma once

#include "capture/v4l2/V4l2Discovery.h"

#include <QSocketNotifier>
#include <memory>

struct udev;
struct udev_monitor;

namespace pixmoth::capture::v4l2 {

// The video4linux nodes udev knows, and its add, remove and change events. Main thread.
class UdevVideoWatcher final : public VideoNodeWatcher {
    Q_OBJECT

public:
    explicit UdevVideoWatcher(QObject* parent = nullptr);
    ~UdevVideoWatcher() override;

    std::vector<DeviceKeys> nodes() override;

private:
    void receive();

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace pixmoth::capture::v4l2
