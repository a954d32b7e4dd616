#pragma once

#include "capture/CaptureMode.h"
#include "capture/gst/GstCaptureDevice.h"
#include "capture/gst/GstRef.h"
#include "capture/sound/GstSoundSourceMonitor.h"
#include "capture/sound/SoundPairing.h"
#include "capture/v4l2/V4l2DeviceRules.h"

#include <gst/gst.h>
#include <optional>
#include <vector>

namespace pixmoth::capture::gst {

// A real device: one the GStreamer device monitor found (V4L2, PipeWire), or a V4L2 node only
// our own discovery lists (a loopback device). It captures in the best mode it offers.
class HardwareCaptureDevice final : public GstCaptureDevice {
public:
    // Takes a reference to `device`.
    HardwareCaptureDevice(GstDevice* device, const DeviceIdentity& identity);
    explicit HardwareCaptureDevice(const v4l2::V4l2Entry& entry);
    ~HardwareCaptureDevice() override;

    std::unique_ptr<GstCaptureSource> createSource(QString& error) override;
    QString deviceNode() const override { return m_node; }
    GstDevice* gstDevice() const { return m_device.get(); }
    const std::optional<v4l2::V4l2Entry>& v4l2Entry() const { return m_entry; }
    const std::optional<CaptureMode>& chosenMode() const { return m_mode; }

    // What the system says about the device, to find its sound.
    sound::VideoDeviceFacts soundPairingFacts() const;
    // The sound source of the same physical device, or none.
    void setPairedSound(std::optional<sound::MonitoredSoundSource> source);
    QString soundSourceName() const override;
    std::unique_ptr<GstCaptureSource> createSoundSource(QString& error) override;

protected:
    ActiveFormat offeredFormat() const override;

private:
    GstRef<GstDevice> m_device;
    std::optional<v4l2::V4l2Entry> m_entry;
    QString m_node;
    ActiveFormat m_offered;
    bool m_needsDecoding = false;
    std::optional<CaptureMode> m_mode;
    bool m_modePrinted = false;
    std::optional<sound::MonitoredSoundSource> m_sound;
};

} // namespace pixmoth::capture::gst
