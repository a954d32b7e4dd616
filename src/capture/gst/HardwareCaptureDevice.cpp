/*
 * Turns one video device into capture sources, whether GStreamer's device monitor reported it or
 * only a V4L2 node is known. The constructors settle the node, the capture mode and, for a
 * monitored device, the facts read from its caps; createSource reads that state each time it
 * builds a bin. A chosen mode fixes the caps and the conversion, while without one the caps facts
 * decide. For sound, soundPairingFacts describes the device, setPairedSound stores the match, and
 * createSoundSource needs that match stored first.
 */
#include "capture/gst/HardwareCaptureDevice.h"

#include "capture/CaptureFailure.h"
#include "capture/v4l2/V4l2NodeProbe.h"
#include "core/DiagnosticLine.h"

#include <QFileInfo>

namespace pixmoth::capture::gst {

namespace {

QString displayName(GstDevice* device)
{
    QString text = takeText(gst_device_get_display_name(device));
    return text;
}

QStringList presentJpegDecoders()
{
    QStringList present;
    // The result keeps this order, vajpegdec first; with only vaapijpegdec installed the list is
    // that one name.
    for (const char* name : { "vajpegdec", "vaapijpegdec" }) {
        if (elementFactoryExists(name))
            present << QLatin1String(name);
    }
    return present;
}

ActiveFormat formatOfMode(const CaptureMode& mode)
{
    // A mode has one rate, so it fills both ends of the range: 30 fps becomes 30 to 30.
    return { FormatDescription{ MediaType::video, mode.width, mode.height },
        { FrameRateRange{ mode.frameRate(), mode.frameRate() } } };
}

} // namespace

// For any api other than v4l2 the node stays empty, which makes createSource skip its open check
// and soundPairingFacts its sysfs lookup.
HardwareCaptureDevice::HardwareCaptureDevice(GstDevice* device, const DeviceIdentity& identity)
    : GstCaptureDevice(identity.uniqueID, displayName(device), identity.modelID)
    , m_device(GST_DEVICE(gst_object_ref(device)))
    , m_node(identity.api == QLatin1String("v4l2") ? identity.node : QString())
{
    const GstRef<GstCaps> caps(gst_device_get_caps(device));
    m_offered = activeFormatFromCaps(caps.get());
    m_needsDecoding = capsNeedDecoding(caps.get());
    // May stay empty; createSource and offeredFormat then fall back on the two values read above.
    m_mode = chooseCaptureMode(captureModesFromCaps(caps.get()));
}

// m_device stays null here, which is how createSource knows to make a v4l2src on the node itself.
HardwareCaptureDevice::HardwareCaptureDevice(const v4l2::V4l2Entry& entry)
    : GstCaptureDevice(entry.uniqueID, entry.localizedName, entry.modelID)
    , m_entry(entry)
    , m_node(entry.node)
    , m_mode(chooseCaptureMode(entry.modes))
{
}

HardwareCaptureDevice::~HardwareCaptureDevice() = default;

std::unique_ptr<GstCaptureSource> HardwareCaptureDevice::createSource(QString& error)
{
    // Asked first, so that a refusal names its real reason rather than GStreamer's wording.
    if (!m_node.isEmpty()) {
        const int openError = v4l2::v4l2OpenError(m_node);
        const CaptureFailureKind kind = failureKindForErrno(openError);
        // A node the monitor reports may be opened by an element of its provider's own; only
        // our own discovery knows that a missing node means an unplugged device.
        const bool says = kind == CaptureFailureKind::busy || kind == CaptureFailureKind::permission
            || (kind == CaptureFailureKind::gone && m_entry);
        // Errors of other kinds do not stop the attempt: the element is still created below.
        if (openError != 0 && says) {
            error = captureFailureText({ kind, m_node, {} });
            return nullptr;
        }
    }

    GstElement* element = nullptr;
    if (m_device) {
        element = gst_device_create_element(m_device.get(), nullptr);
    } else if ((element = gst_element_factory_make("v4l2src", nullptr))) {
        // GObject copies the string, so the temporary bytes need to last only for this call.
        g_object_set(element, "device", m_node.toLocal8Bit().constData(), nullptr);
    }
    if (!element) {
        error = QStringLiteral("The device \"%1\" cannot be opened.").arg(localizedName());
        return nullptr;
    }
    if (!m_mode) {
        GstElement* bin = GstCaptureSource::buildBin(element,
            m_needsDecoding ? GstCaptureSource::Conversion::decode : GstCaptureSource::Conversion::convert, error);
        return bin ? std::make_unique<GstCaptureSource>(bin) : nullptr;
    }

    // Once per object, however many sources it creates.
    if (!m_modePrinted) {
        core::printDiagnostic(QStringLiteral("[Capture] Mode: ") + describeCaptureMode(*m_mode));
        m_modePrinted = true;
    }
    const bool mjpeg = m_mode->encoding == CaptureEncoding::mjpeg;
    // Only MJPEG needs the decoder search. The bytes stay in a local because buildBin gets a bare
    // pointer into them.
    const QByteArray decoder = chooseJpegDecoder(mjpeg ? presentJpegDecoders() : QStringList()).toUtf8();
    const GstRef<GstCaps> caps(capsForCaptureMode(*m_mode));
    GstElement* bin = GstCaptureSource::buildBin(element,
        mjpeg ? GstCaptureSource::Conversion::decodeJpeg : GstCaptureSource::Conversion::convert, error, caps.get(),
        decoder.constData());
    return bin ? std::make_unique<GstCaptureSource>(bin) : nullptr;
}

sound::VideoDeviceFacts HardwareCaptureDevice::soundPairingFacts() const
{
    sound::VideoDeviceFacts facts;
    facts.name = localizedName();
    if (m_device) {
        if (const GstRef<GstStructure> properties{ gst_device_get_properties(m_device.get()) }) {
            // Both spellings are tried and the first non-empty value wins.
            for (const char* key : { "device.bus_path", "device.bus-path" })
                if (const gchar* value = gst_structure_get_string(properties.get(), key);
                    value && facts.busPath.isEmpty())
                    facts.busPath = QString::fromUtf8(value);
            // Takes precedence over the lookup below, which for /dev/video2 resolves
            // /sys/class/video4linux/video2/device and yields an empty path if that does not
            // exist.
            if (const gchar* value = gst_structure_get_string(properties.get(), "sysfs.path"))
                facts.sysfsPath = QString::fromUtf8(value);
        }
    }
    // The node's device in sysfs: the USB interface it belongs to.
    if (facts.sysfsPath.isEmpty() && !m_node.isEmpty())
        facts.sysfsPath
            = QFileInfo(QStringLiteral("/sys/class/video4linux/%1/device").arg(QFileInfo(m_node).fileName()))
                  .canonicalFilePath();
    return facts;
}

void HardwareCaptureDevice::setPairedSound(std::optional<sound::MonitoredSoundSource> source)
{
    m_sound = std::move(source);
}

QString HardwareCaptureDevice::soundSourceName() const
{
    return m_sound ? m_sound->facts.name : QString();
}

std::unique_ptr<GstCaptureSource> HardwareCaptureDevice::createSoundSource(QString& error)
{
    // Leaves error untouched: a null result without a new message means no paired sound, not a
    // failure.
    if (!m_sound)
        return nullptr;
    GstElement* element = gst_device_create_element(m_sound->device.get(), nullptr);
    if (!element) {
        error = QStringLiteral("The sound source \"%1\" cannot be opened.").arg(m_sound->facts.name);
        return nullptr;
    }
    GstElement* bin = GstCaptureSource::buildBin(element, GstCaptureSource::Conversion::none, error);
    return bin ? std::make_unique<GstCaptureSource>(bin) : nullptr;
}

ActiveFormat HardwareCaptureDevice::offeredFormat() const
{
    return m_mode ? formatOfMode(*m_mode) : m_offered;
}

} // namespace pixmoth::capture::gst
