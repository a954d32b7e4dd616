/*
 * Describes one phone to the generic GStreamer device: the base class gets the uniqueID and names,
 * and m_phone keeps what a source needs to reach the phone.
 */
#include "capture/android/AndroidCaptureDevice.h"

#include "capture/android/AdbDeviceList.h"
#include "capture/android/AndroidCaptureSource.h"

namespace pixmoth::capture::android {

AndroidCaptureDevice::AndroidCaptureDevice(
    const QString& serial, const QString& name, const QString& product, std::uint16_t port, bool storeAsSent)
    : GstCaptureDevice(phoneUniqueID(serial), name, product)
    , m_phone{ serial, name, port, storeAsSent }
{
}

std::unique_ptr<gst::GstCaptureSource> AndroidCaptureDevice::createSource(QString& error)
{
    // Each call builds a new source with its own stream, or returns null with `error` set.
    return AndroidCaptureSource::make(m_phone, error);
}

QString androidDeviceName(const QString& model)
{
    return model.isEmpty() ? QStringLiteral("Android phone") : model;
}

} // namespace pixmoth::capture::android
