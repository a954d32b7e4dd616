/*
 * Lists the sound sources that GStreamer's device monitor reports and reads from each the facts
 * used to pair it with a video device. Hot-plug callbacks from the monitor become this object's
 * signals.
 */
#include "capture/sound/GstSoundSourceMonitor.h"

#include "capture/gst/GstRef.h"
#include "core/MainThread.h"

#include <initializer_list>

namespace pixmoth::capture::sound {

namespace {

// Returns the first of the named fields that holds a non-empty string. A missing field, one of
// another type or null properties count as empty, so callers can list alternative spellings in
// order of preference.
QString firstField(const GstStructure* properties, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const gchar* value = properties ? gst_structure_get_string(properties, name) : nullptr;
        if (value && *value)
            return QString::fromUtf8(value);
    }
    return {};
}

} // namespace

SoundSourceFacts soundSourceFacts(GstDevice* device)
{
    SoundSourceFacts facts;
    const gst::GstRef<GstStructure> properties(gst_device_get_properties(device));
    facts.name = gst::takeText(gst_device_get_display_name(device));
    // PulseAudio's source name is a property of its device object; PipeWire's is the node's name.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
        gchar* internal = nullptr;
        g_object_get(device, "internal-name", &internal, nullptr);
        facts.id = gst::takeText(internal);
    }
    // The node name comes before the device name, which serves as the last resort.
    if (facts.id.isEmpty())
        facts.id = firstField(properties.get(), { "node.name", "device.name" });
    facts.deviceClass = firstField(properties.get(), { "device.class" });
    facts.busPath = firstField(properties.get(), { "device.bus-path", "device.bus_path" });
    facts.sysfsPath = firstField(properties.get(), { "sysfs.path", "api.alsa.path.sysfs" });
    return facts;
}

GstSoundSourceMonitor::GstSoundSourceMonitor(QObject* parent)
    : QObject(parent)
    // Without a sound server no provider starts: devices are then silent.
    , m_monitor(
          "Audio/Source", this, [this] { Q_EMIT sourceAdded(); }, [this] { Q_EMIT sourceRemoved(); })
{
}

GstSoundSourceMonitor::~GstSoundSourceMonitor() = default;

std::vector<MonitoredSoundSource> GstSoundSourceMonitor::sources() const
{
    std::vector<MonitoredSoundSource> found;
    const gst::GstObjectList list = m_monitor.devices();
    for (GList* item = list.get(); item; item = item->next) {
        // The returned entry outlives the list, so it takes a reference of its own, which the
        // shared pointer's deleter gives back.
        GstDevice* device = GST_DEVICE(gst_object_ref(item->data));
        found.push_back({ soundSourceFacts(device), std::shared_ptr<GstDevice>(device, gst::GstUnref()) });
    }
    return found;
}

} // namespace pixmoth::capture::sound
