#include "capture/gst/GstDeviceInput.h"

namespace pixmoth::capture::gst {

namespace {

// Opens the source once (READY), as a device input does when it is made, so that a device that
// is gone or not accessible is refused with its own reason. A busy device only shows when it
// streams; the session reports that.
QString openingError(GstElement* bin, const QString& node)
{
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(bin, bus);
    QString error;
    if (gst_element_set_state(bin, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        error = QStringLiteral("The device cannot be opened.");
        if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            GError* gerror = nullptr;
            gst_message_parse_error(message, &gerror, nullptr);
            // A node that is not there has GStreamer's own words, which name it.
            const CaptureFailure failure = classifySourceError(gerror, node);
            if (failure.kind == CaptureFailureKind::busy || failure.kind == CaptureFailureKind::permission)
                error = captureFailureText(failure);
            else if (gerror && gerror->message)
                error = QString::fromUtf8(gerror->message);
            g_clear_error(&gerror);
            gst_message_unref(message);
        }
    }
    gst_element_set_state(bin, GST_STATE_NULL);
    gst_element_set_bus(bin, nullptr);
    gst_object_unref(bus);
    return error;
}

} // namespace

DeviceInputResult GstDeviceInput::make(const GstCaptureDevicePtr& device)
{
    if (!device)
        return QStringLiteral("The device cannot be used for capture.");
    QString error;
    std::unique_ptr<GstCaptureSource> source = device->createSource(error);
    if (!source)
        return error.isEmpty() ? QStringLiteral("The device cannot be opened.") : error;
    error = openingError(source->bin(), device->deviceNode());
    if (!error.isEmpty())
        return error;
    return std::make_shared<GstDeviceInput>(device, std::move(source));
}

GstDeviceInput::GstDeviceInput(GstCaptureDevicePtr device, std::unique_ptr<GstCaptureSource> source)
    : m_device(std::move(device))
    , m_source(std::move(source))
    , m_port(std::make_shared<GstInputPort>(this))
{
}

} // namespace pixmoth::capture::gst
