#pragma once

#include "capture/v4l2/V4l2DeviceRules.h"
#include "core/DelayedJob.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pixmoth::capture::v4l2 {

// The /dev/video* nodes present and their hot-plug events (udev on Linux). Main thread.
class VideoNodeWatcher : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual std::vector<DeviceKeys> nodes() = 0;

Q_SIGNALS:
    void nodesChanged();
};

// Asks one node what it can do; nothing when it cannot be opened.
using V4l2CapabilityProbe = std::function<std::optional<V4l2Capabilities>(const QString& node)>;

// Our own list of V4L2 devices: every node that delivers frames, including loopback devices
// that the GStreamer monitor leaves out. Loopback nodes are asked again every poll interval,
// since starting or stopping to feed one raises no hot-plug event. Main thread.
class V4l2Discovery : public QObject {
    Q_OBJECT

public:
    V4l2Discovery(std::unique_ptr<VideoNodeWatcher> watcher, V4l2CapabilityProbe probe,
        std::chrono::milliseconds pollInterval,
        std::shared_ptr<core::JobScheduler> scheduler = core::mainThreadScheduler(), QObject* parent = nullptr);

    const std::vector<V4l2Entry>& entries() const { return m_entries; }
    // Asks every node again.
    void rescan();

Q_SIGNALS:
    void deviceAdded();
    void deviceRemoved();

private:
    void schedulePoll();
    void pollLoopbacks();
    void update(std::vector<V4l2Node> nodes);

    std::unique_ptr<VideoNodeWatcher> m_watcher;
    V4l2CapabilityProbe m_probe;
    std::chrono::milliseconds m_pollInterval;
    // Every poll interval while a loopback node is present.
    core::DelayedJob m_poll;
    std::vector<V4l2Node> m_nodes;
    std::vector<V4l2Entry> m_entries;
};

} // namespace pixmoth::capture::v4l2
