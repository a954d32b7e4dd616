/*
 * Lists the video devices present now by merging the GStreamer monitor with an optional V4L2
 * discovery, and forwards the add and remove events of both as its own signals. A devices call
 * takes a fresh snapshot, reuses the objects remembered from earlier calls and then replaces that
 * memory. Monitored devices are settled first, because addV4l2Devices needs them to leave out
 * nodes already covered.
 */
#include "capture/gst/HardwareDeviceMonitor.h"

#include "capture/gst/CaptureLog.h"
#include "capture/gst/GstRef.h"
#include "core/MainThread.h"

#include <algorithm>

namespace pixmoth::capture::gst {

HardwareDeviceMonitor::HardwareDeviceMonitor(std::unique_ptr<v4l2::V4l2Discovery> v4l2, QObject* parent)
    : QObject(parent)
    , m_monitor(
          "Video/Source", this, [this] { Q_EMIT deviceAdded(); }, [this] { Q_EMIT deviceRemoved(); })
    , m_v4l2(std::move(v4l2))
{
    if (m_v4l2) {
        connect(m_v4l2.get(), &v4l2::V4l2Discovery::deviceAdded, this, &HardwareDeviceMonitor::deviceAdded);
        connect(m_v4l2.get(), &v4l2::V4l2Discovery::deviceRemoved, this, &HardwareDeviceMonitor::deviceRemoved);
    }
    // Without any provider (no V4L2 or PipeWire plugin) there is nothing to find; synthetic
    // devices still work.
    if (!m_monitor.started())
        printCaptureLine(
            QStringLiteral("No video device provider could be started; only synthetic devices are available"));
}

HardwareDeviceMonitor::~HardwareDeviceMonitor() = default;

std::vector<GstCaptureDevicePtr> HardwareDeviceMonitor::devices(MediaType mediaType)
{
    std::vector<GstCaptureDevicePtr> found;
    if (mediaType == MediaType::audio)
        return found;
    // m_known is left as it was on this path, and the empty list means no entry counts as already
    // reported.
    if (!m_monitor.started()) {
        addV4l2Devices(mediaType, {}, found);
        return found;
    }

    const GstObjectList list = m_monitor.devices();
    std::vector<GstDevice*> ordered;
    for (GList* item = list.get(); item; item = item->next)
        ordered.push_back(GST_DEVICE(item->data));
    // V4L2 devices go first so that the duplicate check below keeps them; the sort is stable, so
    // the rest hold their order. PipeWire A, V4L2 A, PipeWire B becomes V4L2 A, PipeWire A,
    // PipeWire B, and the second A is skipped.
    std::stable_sort(ordered.begin(), ordered.end(), [](GstDevice* a, GstDevice* b) {
        auto isV4l2 = [](GstDevice* device) {
            const GstRef<GstStructure> properties(gst_device_get_properties(device));
            const gchar* api = properties ? gst_structure_get_string(properties.get(), "device.api") : nullptr;
            return api && g_str_equal(api, "v4l2");
        };
        return isV4l2(a) && !isV4l2(b);
    });

    std::vector<std::shared_ptr<HardwareCaptureDevice>> present;
    for (GstDevice* device : ordered) {
        const DeviceIdentity identity = identifyDevice(GstRef<GstStructure>(gst_device_get_properties(device)).get(),
            takeText(gst_device_get_display_name(device)));
        if (std::any_of(
                present.begin(), present.end(), [&](const auto& d) { return d->uniqueID() == identity.uniqueID; }))
            continue;

        // Comparing addresses works because a known object holds a reference to its GstDevice, so
        // the address cannot pass to another device meanwhile.
        auto known
            = std::find_if(m_known.begin(), m_known.end(), [&](const auto& d) { return d->gstDevice() == device; });
        present.push_back(known != m_known.end() ? *known : std::make_shared<HardwareCaptureDevice>(device, identity));

        // Checked only after the device is in present: one that lacks this media type must still
        // keep its object and hide its V4L2 entry.
        const GstRef<GstCaps> caps(gst_device_get_caps(device));
        const bool offers
            = mediaType == MediaType::muxed ? capsCarryMuxedStream(caps.get()) : capsCarryVideo(caps.get());
        if (offers)
            found.push_back(present.back());
    }
    m_known = std::move(present);
    addV4l2Devices(mediaType, m_known, found);
    return found;
}

void HardwareDeviceMonitor::addV4l2Devices(MediaType mediaType,
    const std::vector<std::shared_ptr<HardwareCaptureDevice>>& monitored, std::vector<GstCaptureDevicePtr>& found)
{
    if (!m_v4l2)
        return;
    std::vector<std::shared_ptr<HardwareCaptureDevice>> present;
    for (const v4l2::V4l2Entry& entry : m_v4l2->entries()) {
        // Devices outside V4L2 have an empty node, so without the emptiness test an entry with no
        // node would match them.
        const bool monitorHasIt = std::any_of(monitored.begin(), monitored.end(), [&](const auto& d) {
            return d->uniqueID() == entry.uniqueID || (!entry.node.isEmpty() && d->deviceNode() == entry.node);
        });
        if (monitorHasIt)
            continue;
        auto known = std::find_if(
            m_knownV4l2.begin(), m_knownV4l2.end(), [&](const auto& d) { return d->v4l2Entry() == entry; });
        // Remembered for a muxed request too, or the next video request would make new objects.
        present.push_back(known != m_knownV4l2.end() ? *known : std::make_shared<HardwareCaptureDevice>(entry));
        // Raw and MJPEG modes only: never a muxed stream.
        if (mediaType == MediaType::video)
            found.push_back(present.back());
    }
    m_knownV4l2 = std::move(present);
}

} // namespace pixmoth::capture::gst
