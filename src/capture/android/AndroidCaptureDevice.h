#pragma once

#include "capture/android/AndroidScreenStream.h"
#include "capture/gst/GstCaptureDevice.h"

namespace pixmoth::capture::android {

// An Android phone the adb server lists as ready: its screen through screenrecord, decoded for
// the preview, its own H.264 kept for recordings. Main thread.
class AndroidCaptureDevice final : public gst::GstCaptureDevice {
public:
    AndroidCaptureDevice(
        const QString& serial, const QString& name, const QString& product, std::uint16_t port, bool storeAsSent);

    const AndroidPhone& phone() const { return m_phone; }
    std::unique_ptr<gst::GstCaptureSource> createSource(QString& error) override;

protected:
    // Nothing until the stream has negotiated: the screen's size shows in its first picture.
    ActiveFormat offeredFormat() const override { return {}; }

private:
    AndroidPhone m_phone;
};

// The name shown for a phone whose list entry gives no model.
QString androidDeviceName(const QString& model);

} // namespace pixmoth::capture::android
