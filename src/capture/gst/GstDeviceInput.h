#pragma once

#include "capture/CaptureLayer.h"
#include "capture/gst/GstCaptureDevice.h"
#include "capture/gst/GstCaptureSource.h"
#include "capture/gst/GstInputPort.h"

#include <memory>

namespace pixmoth::capture::gst {

// A device opened for the session: its source elements, its one video port and, when the device
// has one, its sound source.
class GstDeviceInput final : public CaptureDeviceInput {
public:
    // Either an input for the device or the reason it cannot be opened.
    static DeviceInputResult make(const GstCaptureDevicePtr& device);

    GstDeviceInput(GstCaptureDevicePtr device, std::unique_ptr<GstCaptureSource> source,
        std::unique_ptr<GstCaptureSource> soundSource = nullptr);

    CaptureDevicePtr device() const override { return m_device; }
    std::vector<CaptureInputPortPtr> ports() const override { return { m_port }; }

    const GstCaptureDevicePtr& gstDevice() const { return m_device; }
    const std::shared_ptr<GstInputPort>& videoPort() const { return m_port; }
    GstCaptureSource& source() const { return *m_source; }
    // Null when the device has no sound, or its sound could not be opened.
    GstCaptureSource* soundSource() const { return m_soundSource.get(); }

private:
    GstCaptureDevicePtr m_device;
    std::unique_ptr<GstCaptureSource> m_source;
    std::unique_ptr<GstCaptureSource> m_soundSource;
    std::shared_ptr<GstInputPort> m_port;
};

} // namespace pixmoth::capture::gst
