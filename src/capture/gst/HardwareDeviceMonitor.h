#pragma once

#include "capture/gst/HardwareCaptureDevice.h"
#include "capture/gst/WatchedDeviceMonitor.h"
#include "capture/v4l2/V4l2Discovery.h"

#include <QObject>
#include <gst/gst.h>
#include <memory>
#include <vector>

namespace pixmoth::capture::gst {

// The GStreamer device monitor for "Video/Source" (V4L2, PipeWire, whatever providers exist),
// completed by our own V4L2 discovery, which also finds the loopback devices the monitor leaves
// out. Hot-plug events of both are re-emitted on the main thread. Main thread.
class HardwareDeviceMonitor : public QObject {
    Q_OBJECT

public:
    // `v4l2` may be null (no discovery of our own).
    explicit HardwareDeviceMonitor(std::unique_ptr<v4l2::V4l2Discovery> v4l2, QObject* parent = nullptr);
    ~HardwareDeviceMonitor() override;

    // The devices present now that offer the media type, one per physical device: a camera seen
    // by both V4L2 and PipeWire is listed once, through V4L2. A device keeps its object while it
    // stays plugged in. A V4L2 node the monitor also reports (same uniqueID or node) is listed
    // once, as the monitor reports it.
    std::vector<GstCaptureDevicePtr> devices(MediaType mediaType);

Q_SIGNALS:
    void deviceAdded();
    void deviceRemoved();

private:
    void addV4l2Devices(MediaType mediaType, const std::vector<std::shared_ptr<HardwareCaptureDevice>>& monitored,
        std::vector<GstCaptureDevicePtr>& found);
    WatchedDeviceMonitor m_monitor;
    std::vector<std::shared_ptr<HardwareCaptureDevice>> m_known;
    std::unique_ptr<v4l2::V4l2Discovery> m_v4l2;
    std::vector<std::shared_ptr<HardwareCaptureDevice>> m_knownV4l2;
};

} // namespace pixmoth::capture::gst
