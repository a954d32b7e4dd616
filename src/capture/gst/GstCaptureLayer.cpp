/*
 * Brings the separate device sources together behind the capture layer and creates the objects
 * that record from them. Monitor, sound, demo and phone signals are all forwarded as the layer's
 * own connected and disconnected signals. discoverDevices asks the sources for their present
 * state, pairs hardware with sound on the way, and returns one list. Sessions, inputs and outputs
 * made here belong together: inputs and outputs are handled through casts to their GStreamer
 * classes.
 */
#include "capture/gst/GstCaptureLayer.h"

#include "capture/android/AndroidCaptureDevice.h"
#include "capture/gst/GstCaptureSession.h"
#include "capture/gst/GstDeviceInput.h"
#include "capture/gst/GstMovieFileOutput.h"
#include "capture/gst/H264EncoderChoice.h"
#include "capture/gst/HardwareDeviceMonitor.h"
#include "capture/sound/GstSoundSourceMonitor.h"
#include "capture/synthetic/SyntheticDeviceList.h"
#include "capture/v4l2/UdevVideoWatcher.h"
#include "capture/v4l2/V4l2NodeProbe.h"

#include <QPointer>

namespace pixmoth::capture::gst {

namespace {

// How often a loopback device is asked whether a program feeds it.
constexpr std::chrono::milliseconds loopbackPollInterval{ 1000 };

} // namespace

// The members are built in the order the header declares them, so the monitor copies `scheduler`
// before the synthetic list moves from it. Declaring m_synthetic ahead of m_monitor could hand the
// monitor an empty pointer.
GstCaptureLayer::GstCaptureLayer(const QString& demoDevices, std::optional<android::AdbServerSettings> adb,
    std::shared_ptr<core::JobScheduler> scheduler, QObject* parent)
    : CaptureLayer(parent)
    , m_monitor(std::make_unique<HardwareDeviceMonitor>(std::make_unique<v4l2::V4l2Discovery>(
          std::make_unique<v4l2::UdevVideoWatcher>(), &v4l2::probeV4l2Node, loopbackPollInterval, scheduler)))
    , m_sound(std::make_unique<sound::GstSoundSourceMonitor>())
    , m_synthetic(std::make_unique<synthetic::SyntheticDeviceList>(demoDevices, std::move(scheduler)))
{
    // Probing can take seconds per candidate; by the first recording it is long done.
    startH264EncoderProbe();
    // Qt can carry the port pointer through a queued connection once its type is registered.
    qRegisterMetaType<CaptureInputPortPtr>();
    connect(m_monitor.get(), &HardwareDeviceMonitor::deviceAdded, this, &CaptureLayer::deviceWasConnected);
    connect(m_monitor.get(), &HardwareDeviceMonitor::deviceRemoved, this, &CaptureLayer::deviceWasDisconnected);
    // A sound card found after its video device (or gone before it) changes what is recorded.
    connect(m_sound.get(), &sound::GstSoundSourceMonitor::sourceAdded, this, &CaptureLayer::deviceWasConnected);
    connect(m_sound.get(), &sound::GstSoundSourceMonitor::sourceRemoved, this, &CaptureLayer::deviceWasDisconnected);
    connect(
        m_synthetic.get(), &synthetic::SyntheticDeviceList::deviceConnected, this, &CaptureLayer::deviceWasConnected);
    connect(m_synthetic.get(), &synthetic::SyntheticDeviceList::deviceDisconnected, this,
        &CaptureLayer::deviceWasDisconnected);
    // Without settings m_phones stays null, which is what discoverDevices and waitingDeviceStatus
    // test before they look for phones.
    if (adb) {
        m_phones = std::make_unique<android::AdbDeviceTracker>(*adb);
        connect(m_phones.get(), &android::AdbDeviceTracker::phoneConnected, this, &CaptureLayer::deviceWasConnected);
        connect(
            m_phones.get(), &android::AdbDeviceTracker::phoneDisconnected, this, &CaptureLayer::deviceWasDisconnected);
    }
}

GstCaptureLayer::~GstCaptureLayer() = default;

// The order of the result is hardware, phones, synthetic devices. For a media type other than
// video the list ends after the hardware.
std::vector<CaptureDevicePtr> GstCaptureLayer::discoverDevices(MediaType mediaType)
{
    std::vector<CaptureDevicePtr> devices;
    const std::vector<GstCaptureDevicePtr> hardware = m_monitor->devices(mediaType);
    // Done before the early return below, so a discovery for any media type refreshes the pairing.
    pairSound(hardware);
    for (const GstCaptureDevicePtr& device : hardware)
        devices.push_back(device);
    if (mediaType != MediaType::video)
        return devices;
    if (m_phones) {
        // Built afresh on each call from the phones that can be mirrored now, reusing known
        // objects where possible.
        QHash<QString, std::shared_ptr<GstCaptureDevice>> listed;
        for (const android::AdbDeviceEntry& entry : m_phones->entries()) {
            if (!android::isMirrorable(entry))
                continue;
            const QString name = android::androidDeviceName(android::phoneName(entry));
            auto device = m_phoneDevices.value(entry.serial);
            // A phone keeps its object while name and product stay the same, so callers can
            // compare pointers across discoveries. A renamed phone with the same serial gets a new
            // object.
            if (!device || device->localizedName() != name || device->modelID() != entry.product)
                device = std::make_shared<android::AndroidCaptureDevice>(entry.serial, name, entry.product,
                    m_phones->settings().port, m_phones->settings().storePhoneStream);
            listed.insert(entry.serial, device);
            devices.push_back(device);
        }
        // Replacing the whole table forgets phones that were not listed this time; one that
        // returns later gets a new object.
        m_phoneDevices = std::move(listed);
    }
    for (const auto& device : m_synthetic->devices())
        devices.push_back(device);
    return devices;
}

void GstCaptureLayer::pairSound(const std::vector<GstCaptureDevicePtr>& devices)
{
    if (devices.empty())
        return;
    std::vector<sound::MonitoredSoundSource> sources = m_sound->sources();
    // Kept parallel to `sources`: the index found in `facts` is used on `sources`, so neither may
    // be filtered or sorted alone.
    std::vector<sound::SoundSourceFacts> facts;
    for (const auto& source : sources)
        facts.push_back(source.facts);
    for (const GstCaptureDevicePtr& device : devices) {
        auto* hardware = dynamic_cast<HardwareCaptureDevice*>(device.get());
        if (!hardware)
            continue;
        const std::optional<std::size_t> paired = sound::pairedSoundSource(hardware->soundPairingFacts(), facts);
        // With three sources and a match at index 1, the device gets sources[1]. No match clears a
        // pairing left from an earlier discovery.
        hardware->setPairedSound(paired ? std::optional(sources[*paired]) : std::nullopt);
    }
}

// Reports the first phone in the tracker's order that awaits permission, even if several do; empty
// when there is none.
QString GstCaptureLayer::waitingDeviceStatus() const
{
    if (!m_phones)
        return {};
    for (const android::AdbDeviceEntry& entry : m_phones->entries())
        if (android::awaitsPermission(entry))
            return android::permissionStatus(m_phones->nameOf(entry));
    return {};
}

CaptureSession* GstCaptureLayer::makeSession(QObject* parent)
{
    // The session may outlive the layer (it is a child of its manager); it only signals through
    // the layer while the layer exists.
    QPointer<GstCaptureLayer> layer(this);
    return new GstCaptureSession(
        [layer](const CaptureInputPortPtr& port) {
            // The session posts this call to the main thread, so it can arrive after the layer is
            // gone; the QPointer is null then and the change is dropped.
            if (layer)
                Q_EMIT layer->inputPortFormatDescriptionDidChange(port);
        },
        parent);
}

DeviceInputResult GstCaptureLayer::makeDeviceInput(const CaptureDevicePtr& device)
{
    // The cast gives null for a device that is not a GstCaptureDevice, and that null is passed on
    // to make.
    return GstDeviceInput::make(std::dynamic_pointer_cast<GstCaptureDevice>(device));
}

MovieFileOutputPtr GstCaptureLayer::makeMovieFileOutput()
{
    return std::make_shared<GstMovieFileOutput>();
}

// The environment is read once, here; later changes to it do not reach the layer.
std::shared_ptr<CaptureLayer> makeCaptureLayer(std::shared_ptr<core::JobScheduler> scheduler)
{
    return std::make_shared<GstCaptureLayer>(qEnvironmentVariable("PIXMOTH_DEMO_DEVICES"),
        android::adbServerSettingsFromEnvironment(), std::move(scheduler));
}

} // namespace pixmoth::capture::gst
