#pragma once

#include "capture/gst/GstCaptureDevice.h"
#include "capture/synthetic/SyntheticDeviceEntry.h"

#include <memory>
#include <vector>

namespace pixmoth::capture::sound {
class BeepSchedule;
class SyntheticSoundSource;
} // namespace pixmoth::capture::sound

namespace pixmoth::capture::synthetic {

class SyntheticFrameSource;

// A device that behaves like a plugged-in phone: a live animated picture of the entry's size and
// rate and, with "+sound", a sound source of its own that beeps with the picture's flashes. Main
// thread.
class SyntheticCaptureDevice final : public gst::GstCaptureDevice {
public:
    explicit SyntheticCaptureDevice(const SyntheticDeviceEntry& description);

    const SyntheticDeviceEntry& description() const { return m_description; }
    // A new size or rate; live sources renegotiate to it, as a phone does when it rotates.
    void updateDescription(const SyntheticDeviceEntry& description);
    // The entry was removed: live sources fail as an unplugged device's would.
    void disconnect();

    // "<name> Beep" with "+sound", else empty.
    QString soundSourceName() const override;

    // Always the entry's size and rate.
    ActiveFormat activeFormat() const override;
    MediaTime activeVideoMinFrameDuration() const override;
    std::unique_ptr<gst::GstCaptureSource> createSource(QString& error) override;
    // Beeps with the flashes of the source made last.
    std::unique_ptr<gst::GstCaptureSource> createSoundSource(QString& error) override;

protected:
    ActiveFormat offeredFormat() const override;

private:
    void failSounds(const QString& message);

    SyntheticDeviceEntry m_description;
    bool m_connected = true;
    std::vector<std::weak_ptr<SyntheticFrameSource>> m_liveSources;
    std::shared_ptr<sound::BeepSchedule> m_lastBeeps;
    std::vector<std::weak_ptr<sound::SyntheticSoundSource>> m_liveSounds;
};

} // namespace pixmoth::capture::synthetic
