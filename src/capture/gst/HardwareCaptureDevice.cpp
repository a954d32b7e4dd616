#include "capture/gst/HardwareCaptureDevice.h"

namespace pixmoth::capture::gst {

namespace {

QString displayName(GstDevice* device)
{
    gchar* name = gst_device_get_display_name(device);
    QString text = QString::fromUtf8(name ? name : "");
    g_free(name);
    return text;
}

} // namespace

HardwareCaptureDevice::HardwareCaptureDevice(GstDevice* device, const DeviceIdentity& identity)
    : GstCaptureDevice(identity.uniqueID, displayName(device), identity.modelID)
    , m_device(GST_DEVICE(gst_object_ref(device)))
{
    GstCaps* caps = gst_device_get_caps(device);
    m_offered = activeFormatFromCaps(caps);
    m_needsDecoding = capsNeedDecoding(caps);
    if (caps)
        gst_caps_unref(caps);
}

HardwareCaptureDevice::~HardwareCaptureDevice()
{
    gst_object_unref(m_device);
}

std::unique_ptr<GstCaptureSource> HardwareCaptureDevice::createSource(QString& error)
{
    GstElement* element = gst_device_create_element(m_device, nullptr);
    if (!element) {
        error = QStringLiteral("The device \"%1\" cannot be opened.").arg(localizedName());
        return nullptr;
    }
    GstElement* bin = GstCaptureSource::buildBin(
        element, m_needsDecoding ? GstCaptureSource::Conversion::decode : GstCaptureSource::Conversion::convert, error);
    return bin ? std::make_unique<GstCaptureSource>(bin) : nullptr;
}

ActiveFormat HardwareCaptureDevice::offeredFormat() const
{
    return m_offered;
}

} // namespace pixmoth::capture::gst
