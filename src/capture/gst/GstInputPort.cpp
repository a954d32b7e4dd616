/*
 * Holds the port's format behind a mutex, so one thread can replace it while another takes a copy.
 */
#include "capture/gst/GstInputPort.h"

namespace pixmoth::capture::gst {

std::optional<FormatDescription> GstInputPort::formatDescription() const
{
    std::lock_guard lock(m_mutex);
    return m_format;
}

bool GstInputPort::setFormatDescription(const FormatDescription& format)
{
    std::lock_guard lock(m_mutex);
    // An empty m_format equals no format, so the first call returns true.
    if (m_format == format)
        return false;
    m_format = format;
    return true;
}

} // namespace pixmoth::capture::gst
