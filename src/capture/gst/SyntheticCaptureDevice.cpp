/*
 * Presents a synthetic device as a capture device and builds capture sources whose pictures come
 * from a SyntheticFrameSource. A capture source owns its frame source, while the device keeps weak
 * pointers to the ones it handed out. Through these a changed description reaches sources that are
 * already open, and a disconnect makes them fail. While the device is marked as disconnected,
 * createSource returns null and puts the reason in its error argument.
 */
#include "capture/gst/SyntheticCaptureDevice.h"

#include "capture/gst/SyntheticFrameSource.h"

#include <algorithm>

namespace pixmoth::capture::gst {

namespace {

class SyntheticCaptureSource final : public GstCaptureSource {
public:
    SyntheticCaptureSource(GstElement* bin, std::shared_ptr<SyntheticFrameSource> frames)
        : GstCaptureSource(bin)
        , m_frames(std::move(frames))
    {
    }

    void didStartRunning() override { m_frames->start(); }
    void willStopRunning() override { m_frames->stop(); }

private:
    std::shared_ptr<SyntheticFrameSource> m_frames;
};

} // namespace

SyntheticCaptureDevice::SyntheticCaptureDevice(const SyntheticDeviceEntry& description)
    : GstCaptureDevice(description.uniqueID(), description.name, QStringLiteral("Synthetic"))
    , m_description(description)
{
}

void SyntheticCaptureDevice::updateDescription(const SyntheticDeviceEntry& description)
{
    m_description = description;
    // Sources closed since the last call leave dead pointers; dropping them here keeps the list
    // from growing.
    std::erase_if(m_liveSources, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : m_liveSources)
        if (auto frames = weak.lock()) {
            frames->setFormat(description.width, description.height, description.framesPerSecond);
            frames->setStamped(description.stamped);
        }
}

void SyntheticCaptureDevice::disconnect()
{
    m_connected = false;
    // A source that was built but not started is failed too: it remembers the message and reports
    // it when it is started.
    for (const auto& weak : m_liveSources)
        if (auto frames = weak.lock())
            frames->fail(QStringLiteral("The device \"%1\" was disconnected.").arg(m_description.name));
    m_liveSources.clear();
}

std::unique_ptr<GstCaptureSource> SyntheticCaptureDevice::createSource(QString& error)
{
    if (!m_connected) {
        error = QStringLiteral("The device \"%1\" is not connected.").arg(m_description.name);
        return nullptr;
    }
    auto frames = std::make_shared<SyntheticFrameSource>(
        m_description.width, m_description.height, m_description.framesPerSecond, m_description.stamped);
    if (!frames->element()) {
        error = QStringLiteral("GStreamer's appsrc element is missing.");
        return nullptr;
    }
    GstElement* bin = GstCaptureSource::buildBin(frames->element(), GstCaptureSource::Conversion::none, error);
    if (!bin)
        return nullptr;
    std::erase_if(m_liveSources, [](const auto& weak) { return weak.expired(); });
    // The list must take its weak pointer before frames is moved away on the next line. Being
    // weak, it lets the frame source and its thread end with the capture source.
    m_liveSources.push_back(frames);
    return std::make_unique<SyntheticCaptureSource>(bin, std::move(frames));
}

ActiveFormat SyntheticCaptureDevice::activeFormat() const
{
    return offeredFormat();
}

MediaTime SyntheticCaptureDevice::activeVideoMinFrameDuration() const
{
    // One frame at the fixed rate, so 30 frames per second give 1/30 s.
    return MediaTime{ 1, m_description.framesPerSecond, true };
}

ActiveFormat SyntheticCaptureDevice::offeredFormat() const
{
    ActiveFormat format;
    format.formatDescription = FormatDescription{ MediaType::video, m_description.width, m_description.height };
    const double rate = m_description.framesPerSecond;
    // The device has a single rate, so the range has equal ends, such as 30 to 30.
    format.videoSupportedFrameRateRanges.push_back({ rate, rate });
    return format;
}

} // namespace pixmoth::capture::gst
