#include "capture/gst/GstDeviceInput.h"

namespace pixmoth::capture::gst {

DeviceInputResult GstDeviceInput::make(const GstCaptureDevicePtr& device)
{
    if (!device)
        return QStringLiteral("The device cannot be used for capture.");
    QString error;
    std::unique_ptr<GstCaptureSource> source = device->createSource(error);
    if (!source)
        return error.isEmpty() ? QStringLiteral("The device cannot be opened.") : error;
    return std::make_shared<GstDeviceInput>(device, std::move(source));
}

GstDeviceInput::GstDeviceInput(GstCaptureDevicePtr device, std::unique_ptr<GstCaptureSource> source)
    : m_device(std::move(device))
    , m_source(std::move(source))
    , m_port(std::make_shared<GstInputPort>(this))
{
}

} // namespace pixmoth::capture::gst
