#include "capture/gst/GstDeviceInput.h"

#include "capture/gst/CaptureLog.h"
#include "capture/gst/GstRef.h"

namespace pixmoth::capture::gst {

namespace {

// Opens the source once (READY), as a device input does when it is made, so that a device that
// is gone or not accessible is refused with its own reason. A busy device only shows when it
// streams; the session reports that.
QString openingError(GstElement* bin, const QString& node)
{
    const GstRef<GstBus> bus(gst_bus_new());
    gst_element_set_bus(bin, bus.get());
    QString error;
    if (gst_element_set_state(bin, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        error = QStringLiteral("The device cannot be opened.");
        if (const GstRef<GstMessage> message{ gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR) }) {
            GError* gerror = nullptr;
            gst_message_parse_error(message.get(), &gerror, nullptr);
            // A node that is not there has GStreamer's own words, which name it.
            const CaptureFailure failure = classifySourceError(gerror, node);
            if (failure.kind == CaptureFailureKind::busy || failure.kind == CaptureFailureKind::permission)
                error = captureFailureText(failure);
            else if (gerror && gerror->message)
                error = QString::fromUtf8(gerror->message);
            g_clear_error(&gerror);
        }
    }
    gst_element_set_state(bin, GST_STATE_NULL);
    gst_element_set_bus(bin, nullptr);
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
    // A device whose sound cannot be opened is still mirrored and recorded, silent.
    QString soundError;
    std::unique_ptr<GstCaptureSource> sound = device->createSoundSource(soundError);
    if (!sound && !soundError.isEmpty())
        printCaptureLine(QStringLiteral("The sound of \"%1\" cannot be opened; its recordings are silent: %2")
                             .arg(device->localizedName(), soundError));
    return std::make_shared<GstDeviceInput>(device, std::move(source), std::move(sound));
}

GstDeviceInput::GstDeviceInput(
    GstCaptureDevicePtr device, std::unique_ptr<GstCaptureSource> source, std::unique_ptr<GstCaptureSource> soundSource)
    : m_device(std::move(device))
    , m_source(std::move(source))
    , m_soundSource(std::move(soundSource))
    , m_port(std::make_shared<GstInputPort>(this))
{
}

} // namespace pixmoth::capture::gst
