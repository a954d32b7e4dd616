/*
 * Holds a device's fixed identity and its last negotiated format, which a mutex guards because
 * streaming threads write it. Until didNegotiate() has run, activeFormat() gives what the subclass
 * offers and the frame duration is invalid.
 */
#include "capture/gst/GstCaptureDevice.h"

namespace pixmoth::capture::gst {

GstCaptureDevice::GstCaptureDevice(QString uniqueID, QString localizedName, QString modelID)
    : m_uniqueID(std::move(uniqueID))
    , m_localizedName(std::move(localizedName))
    , m_modelID(std::move(modelID))
{
}

ActiveFormat GstCaptureDevice::activeFormat() const
{
    ActiveFormat format = offeredFormat();
    std::lock_guard lock(m_mutex);
    if (m_negotiated)
        format.formatDescription = m_negotiated->description;
    return format;
}

MediaTime GstCaptureDevice::activeVideoMinFrameDuration() const
{
    std::lock_guard lock(m_mutex);
    if (!m_negotiated || m_negotiated->rateNumerator <= 0)
        return MediaTime::invalid();
    // A duration is the rate turned over: 30000/1001 frames per second gives 1001/30000 of a
    // second.
    return MediaTime{ m_negotiated->rateDenominator, m_negotiated->rateNumerator, true };
}

void GstCaptureDevice::didNegotiate(const NegotiatedFormat& format)
{
    std::lock_guard lock(m_mutex);
    m_negotiated = format;
}

} // namespace pixmoth::capture::gst
