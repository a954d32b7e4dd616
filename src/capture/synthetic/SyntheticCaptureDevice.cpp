/*
 * Makes picture and sound sources for one synthetic device and passes later changes of its entry
 * on to those still alive. Each source made is a wrapper that owns its feeding object and starts
 * and stops it with the pipeline, while the device keeps weak pointers to change or fail it.
 * createSource() also makes the beep schedule that createSoundSource() hands to the sound, so the
 * picture source has to be made first for the two to beep and flash together.
 */
#include "capture/synthetic/SyntheticCaptureDevice.h"

#include "capture/sound/BeepSchedule.h"
#include "capture/sound/SyntheticSoundSource.h"
#include "capture/synthetic/SyntheticFrameSource.h"

#include <algorithm>

namespace pixmoth::capture::synthetic {

namespace {

class SyntheticCaptureSource final : public gst::GstCaptureSource {
public:
    SyntheticCaptureSource(GstElement* bin, std::shared_ptr<SyntheticFrameSource> frames)
        : gst::GstCaptureSource(bin)
        , m_frames(std::move(frames))
    {
    }

    void didStartRunning() override { m_frames->start(); }
    void willStopRunning() override { m_frames->stop(); }

private:
    // The lasting owner: once this wrapper is gone, the device's weak pointer expires and the
    // device no longer reaches the frame source.
    std::shared_ptr<SyntheticFrameSource> m_frames;
};

class SyntheticSoundCaptureSource final : public gst::GstCaptureSource {
public:
    SyntheticSoundCaptureSource(GstElement* bin, std::shared_ptr<sound::SyntheticSoundSource> sound)
        : gst::GstCaptureSource(bin)
        , m_sound(std::move(sound))
    {
    }

    void didStartRunning() override { m_sound->start(); }
    void willStopRunning() override { m_sound->stop(); }

private:
    std::shared_ptr<sound::SyntheticSoundSource> m_sound;
};

} // namespace

// The base class gets the ID and name here, and updateDescription() does not pass new ones on, so
// it expects an entry of the same name.
SyntheticCaptureDevice::SyntheticCaptureDevice(const SyntheticDeviceEntry& description)
    : GstCaptureDevice(description.uniqueID(), description.name, QStringLiteral("Synthetic"))
    , m_description(description)
{
}

void SyntheticCaptureDevice::updateDescription(const SyntheticDeviceEntry& description)
{
    // Sound taken away goes as an unplugged sound card's would; sound added comes with the next start.
    if (m_description.sound && !description.sound)
        failSounds(QStringLiteral("The sound of \"%1\" was disconnected.").arg(description.name));
    // Replaced only after the check above, which needs the old entry to see that the sound was
    // taken away.
    m_description = description;
    std::erase_if(m_liveSources, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : m_liveSources)
        if (auto frames = weak.lock()) {
            frames->setFormat(description.width, description.height, description.framesPerSecond);
            frames->setStamped(description.stamped);
        }
}

void SyntheticCaptureDevice::disconnect()
{
    // Nothing here sets this back to true, so createSource() refuses from now on.
    m_connected = false;
    for (const auto& weak : m_liveSources)
        if (auto frames = weak.lock())
            frames->fail(QStringLiteral("The device \"%1\" was disconnected.").arg(m_description.name));
    m_liveSources.clear();
    failSounds(QStringLiteral("The device \"%1\" was disconnected.").arg(m_description.name));
}

void SyntheticCaptureDevice::failSounds(const QString& message)
{
    for (const auto& weak : m_liveSounds)
        if (auto sound = weak.lock())
            sound->fail(message);
    // Failed sources are forgotten, so a later call does not report the same loss to them twice.
    m_liveSounds.clear();
}

QString SyntheticCaptureDevice::soundSourceName() const
{
    return m_description.sound ? QStringLiteral("%1 Beep").arg(m_description.name) : QString();
}

std::unique_ptr<gst::GstCaptureSource> SyntheticCaptureDevice::createSoundSource(QString& error)
{
    // Null with the error left untouched means there is no sound to offer: the entry has none, or
    // no picture source has made a schedule yet. The failures below are the ones that come with a
    // message.
    if (!m_description.sound || !m_lastBeeps)
        return nullptr;
    auto sound = std::make_shared<sound::SyntheticSoundSource>(m_lastBeeps);
    if (!sound->element()) {
        error = QStringLiteral("GStreamer's appsrc element is missing.");
        return nullptr;
    }
    std::erase_if(m_liveSounds, [](const auto& weak) { return weak.expired(); });
    // Holds a weak pointer, so if building the bin fails, the sound goes away on return and its
    // expired entry is dropped by a later call.
    m_liveSounds.push_back(sound);
    GstElement* bin = gst::GstCaptureSource::buildBin(sound->element(), gst::GstCaptureSource::Conversion::none, error);
    if (!bin)
        return nullptr;
    return std::make_unique<SyntheticSoundCaptureSource>(bin, std::move(sound));
}

std::unique_ptr<gst::GstCaptureSource> SyntheticCaptureDevice::createSource(QString& error)
{
    if (!m_connected) {
        error = QStringLiteral("The device \"%1\" is not connected.").arg(m_description.name);
        return nullptr;
    }
    // Each picture source gets a fresh schedule. A sound source made earlier shares ownership of
    // its own, so replacing this one does not disturb it.
    m_lastBeeps = m_description.sound ? std::make_shared<sound::BeepSchedule>() : nullptr;
    auto frames = std::make_shared<SyntheticFrameSource>(
        m_description.width, m_description.height, m_description.framesPerSecond, m_description.stamped, m_lastBeeps);
    if (!frames->element()) {
        error = QStringLiteral("GStreamer's appsrc element is missing.");
        return nullptr;
    }
    GstElement* bin
        = gst::GstCaptureSource::buildBin(frames->element(), gst::GstCaptureSource::Conversion::none, error);
    if (!bin)
        return nullptr;
    // Expired entries are cleared before adding, so repeated starts do not make the list grow
    // without end.
    std::erase_if(m_liveSources, [](const auto& weak) { return weak.expired(); });
    m_liveSources.push_back(frames);
    return std::make_unique<SyntheticCaptureSource>(bin, std::move(frames));
}

ActiveFormat SyntheticCaptureDevice::activeFormat() const
{
    return offeredFormat();
}

MediaTime SyntheticCaptureDevice::activeVideoMinFrameDuration() const
{
    // One frame's length as a fraction: 60 frames per second gives 1/60 s.
    return MediaTime{ 1, m_description.framesPerSecond, true };
}

ActiveFormat SyntheticCaptureDevice::offeredFormat() const
{
    ActiveFormat format;
    format.formatDescription = FormatDescription{ MediaType::video, m_description.width, m_description.height };
    const double rate = m_description.framesPerSecond;
    // Lowest and highest rate are equal, so the entry's rate is the single one on offer.
    format.videoSupportedFrameRateRanges.push_back({ rate, rate });
    return format;
}

} // namespace pixmoth::capture::synthetic
