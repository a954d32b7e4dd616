#pragma once

#include "capture/gst/GstRef.h"

#include <QObject>
#include <functional>
#include <gst/gst.h>

namespace pixmoth::capture::gst {

// A started GStreamer device monitor for one device class whose hot-plug messages reach
// the main thread as `added` / `removed`, run in `context`. Stopping it on destruction joins
// the providers' threads, so nothing arrives after.
class WatchedDeviceMonitor {
public:
    WatchedDeviceMonitor(
        const char* deviceClass, QObject* context, std::function<void()> added, std::function<void()> removed);
    ~WatchedDeviceMonitor();
    WatchedDeviceMonitor(const WatchedDeviceMonitor&) = delete;
    WatchedDeviceMonitor& operator=(const WatchedDeviceMonitor&) = delete;

    // False when no provider could start (none installed, or no sound server).
    bool started() const { return m_started; }
    // The devices present now.
    GstObjectList devices() const;

private:
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    GstRef<GstDeviceMonitor> m_monitor;
    QObject* m_context = nullptr;
    std::function<void()> m_added;
    std::function<void()> m_removed;
    bool m_started = false;
};

} // namespace pixmoth::capture::gst
