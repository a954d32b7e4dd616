#pragma once

#include "capture/gst/HardwareCaptureDevice.h"

#include <QObject>
#include <gst/gst.h>
#include <memory>
#include <vector>

namespace pixmoth::capture::gst {

// The GStreamer device monitor for "Video/Source" (V4L2, PipeWire, whatever providers exist).
// Its hot-plug messages are re-emitted on the main thread. Main thread.
class HardwareDeviceMonitor : public QObject {
    Q_OBJECT

public:
    explicit HardwareDeviceMonitor(QObject* parent = nullptr);
    ~HardwareDeviceMonitor() override;

    // The devices present now that offer the media type, one per physical device: a camera seen
    // by both V4L2 and PipeWire is listed once, through V4L2. A device keeps its object while it
    // stays plugged in.
    std::vector<GstCaptureDevicePtr> devices(MediaType mediaType);

Q_SIGNALS:
    void deviceAdded();
    void deviceRemoved();

private:
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    GstDeviceMonitor* m_monitor = nullptr;
    bool m_started = false;
    std::vector<std::shared_ptr<HardwareCaptureDevice>> m_known;
};

} // namespace pixmoth::capture::gst
