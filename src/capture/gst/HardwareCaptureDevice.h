#pragma once

#include "capture/gst/GstCaptureDevice.h"

#include <gst/gst.h>

namespace pixmoth::capture::gst {

// A device found by the GStreamer device monitor (V4L2, PipeWire).
class HardwareCaptureDevice final : public GstCaptureDevice {
public:
    // Takes a reference to `device`.
    HardwareCaptureDevice(GstDevice* device, const DeviceIdentity& identity);
    ~HardwareCaptureDevice() override;

    std::unique_ptr<GstCaptureSource> createSource(QString& error) override;
    GstDevice* gstDevice() const { return m_device; }

protected:
    ActiveFormat offeredFormat() const override;

private:
    GstDevice* m_device = nullptr;
    ActiveFormat m_offered;
    bool m_needsDecoding = false;
};

} // namespace pixmoth::capture::gst
