#pragma once

#include "capture/CaptureLayer.h"

#include <mutex>
#include <optional>

namespace pixmoth::capture::gst {

// The video port of a device input; its format is what the source last negotiated.
class GstInputPort final : public CaptureInputPort {
public:
    explicit GstInputPort(const CaptureDeviceInput* input)
        : m_input(input)
    {
    }

    std::optional<FormatDescription> formatDescription() const override;
    const CaptureDeviceInput* input() const override { return m_input; }

    // Any thread; true when the format differs from the previous one.
    bool setFormatDescription(const FormatDescription& format);

private:
    const CaptureDeviceInput* const m_input;
    mutable std::mutex m_mutex;
    std::optional<FormatDescription> m_format;
};

} // namespace pixmoth::capture::gst
