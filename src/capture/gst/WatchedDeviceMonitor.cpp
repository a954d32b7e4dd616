/*
 * Runs a GStreamer device monitor for one device class and turns its added and removed messages
 * into callbacks on the main thread. The messages are caught in the bus's sync handler, on
 * whichever thread posts them, so the handler does no more than pass the callback on.
 */
#include "capture/gst/WatchedDeviceMonitor.h"

#include "core/MainThread.h"

namespace pixmoth::capture::gst {

WatchedDeviceMonitor::WatchedDeviceMonitor(
    const char* deviceClass, QObject* context, std::function<void()> added, std::function<void()> removed)
    : m_monitor(gst_device_monitor_new())
    , m_context(context)
    , m_added(std::move(added))
    , m_removed(std::move(removed))
{
    gst_device_monitor_add_filter(m_monitor.get(), deviceClass, nullptr);
    const GstRef<GstBus> bus(gst_device_monitor_get_bus(m_monitor.get()));
    // Installed before the monitor starts, so that no early message misses it. The bus keeps this
    // object's address until the destructor clears the handler.
    gst_bus_set_sync_handler(bus.get(), &WatchedDeviceMonitor::onBusMessage, this, nullptr);
    m_started = gst_device_monitor_start(m_monitor.get());
}

WatchedDeviceMonitor::~WatchedDeviceMonitor()
{
    // Stopped while the handler is still in place, so it also receives what the providers post
    // until then.
    if (m_started)
        gst_device_monitor_stop(m_monitor.get());
    const GstRef<GstBus> bus(gst_device_monitor_get_bus(m_monitor.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

GstObjectList WatchedDeviceMonitor::devices() const
{
    // A monitor that did not start gives an empty list.
    return GstObjectList(m_started ? gst_device_monitor_get_devices(m_monitor.get()) : nullptr);
}

GstBusSyncReply WatchedDeviceMonitor::onBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    auto* watch = static_cast<WatchedDeviceMonitor*>(self);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_DEVICE_ADDED:
        core::postToMainThread(watch->m_context, watch->m_added);
        break;
    case GST_MESSAGE_DEVICE_REMOVED:
        core::postToMainThread(watch->m_context, watch->m_removed);
        break;
    default:
        break;
    }
    return GST_BUS_DROP;
}

} // namespace pixmoth::capture::gst
