#pragma once

#include "capture/gst/WatchedDeviceMonitor.h"
#include "capture/sound/SoundPairing.h"

#include <QObject>
#include <gst/gst.h>
#include <memory>
#include <vector>

namespace pixmoth::capture::sound {

// One sound source the sound server offers, and the GStreamer device that opens it.
struct MonitoredSoundSource {
    SoundSourceFacts facts;
    std::shared_ptr<GstDevice> device;
};

// What a sound server (PipeWire, PulseAudio) tells GStreamer's device monitor about one source.
SoundSourceFacts soundSourceFacts(GstDevice* device);

// GStreamer's device monitor for "Audio/Source": the sources present, and an event when one comes
// or goes, re-emitted on the main thread. Without a sound server there are none. Main thread.
class GstSoundSourceMonitor : public QObject {
    Q_OBJECT

public:
    explicit GstSoundSourceMonitor(QObject* parent = nullptr);
    ~GstSoundSourceMonitor() override;

    std::vector<MonitoredSoundSource> sources() const;

Q_SIGNALS:
    void sourceAdded();
    void sourceRemoved();

private:
    gst::WatchedDeviceMonitor m_monitor;
};

} // namespace pixmoth::capture::sound
