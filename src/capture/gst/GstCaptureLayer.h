#pragma once

#include "capture/CaptureLayer.h"
#include "capture/android/AdbDeviceTracker.h"
#include "core/JobScheduler.h"

#include <QHash>
#include <memory>
#include <optional>
#include <vector>

namespace pixmoth::capture::sound {
class GstSoundSourceMonitor;
} // namespace pixmoth::capture::sound

namespace pixmoth::capture::synthetic {
class SyntheticDeviceList;
} // namespace pixmoth::capture::synthetic

namespace pixmoth::capture::gst {

class GstCaptureDevice;
using GstCaptureDevicePtr = std::shared_ptr<GstCaptureDevice>;

class HardwareDeviceMonitor;
class HardwareCaptureDevice;

// The capture layer over GStreamer: monitored V4L2/PipeWire devices, then Android phones the
// adb server lists, then the synthetic devices of PIXMOTH_DEMO_DEVICES.
class GstCaptureLayer final : public CaptureLayer {
    Q_OBJECT

public:
    // `demoDevices` is a PIXMOTH_DEMO_DEVICES value (empty for none); phones are looked for
    // through the adb server only when `adb` is given. The loopback poll and the demo list's
    // settle delay run through `scheduler`.
    explicit GstCaptureLayer(const QString& demoDevices, std::optional<android::AdbServerSettings> adb = std::nullopt,
        std::shared_ptr<core::JobScheduler> scheduler = core::mainThreadScheduler(), QObject* parent = nullptr);
    ~GstCaptureLayer() override;

    std::vector<CaptureDevicePtr> discoverDevices(MediaType mediaType) override;
    QString waitingDeviceStatus() const override;

    CaptureSession* makeSession(QObject* parent) override;
    DeviceInputResult makeDeviceInput(const CaptureDevicePtr& device) override;
    MovieFileOutputPtr makeMovieFileOutput() override;

    synthetic::SyntheticDeviceList& syntheticDevices() const { return *m_synthetic; }

private:
    // Each device's sound source, found again whenever devices are discovered.
    void pairSound(const std::vector<GstCaptureDevicePtr>& devices);

    std::unique_ptr<HardwareDeviceMonitor> m_monitor;
    std::unique_ptr<sound::GstSoundSourceMonitor> m_sound;
    std::unique_ptr<synthetic::SyntheticDeviceList> m_synthetic;
    std::unique_ptr<android::AdbDeviceTracker> m_phones;
    // The listed phones by serial, the same object for as long as the phone stays as it is.
    QHash<QString, std::shared_ptr<GstCaptureDevice>> m_phoneDevices;
};

// The layer the application runs on, with the synthetic devices of PIXMOTH_DEMO_DEVICES.
std::shared_ptr<CaptureLayer> makeCaptureLayer(
    std::shared_ptr<core::JobScheduler> scheduler = core::mainThreadScheduler());

} // namespace pixmoth::capture::gst
