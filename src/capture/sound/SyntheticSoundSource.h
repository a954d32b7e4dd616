#pragma once

#include "capture/gst/GstRef.h"
#include "capture/sound/BeepSchedule.h"

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <gst/gst.h>
#include <memory>
#include <mutex>
#include <thread>

namespace pixmoth::capture::sound {

// The live sound of a synthetic device: an appsrc fed by its own thread with 48 kHz stereo in
// 10 ms blocks, beeping as its BeepSchedule says. Blocks are timestamped by their sample count
// from the running time of the first, so the sound never drifts from the clock the picture is
// stamped with. All members are safe to call from any thread.
class SyntheticSoundSource {
public:
    static constexpr int channels = 2;
    static constexpr int blockFrames = BeepSchedule::sampleRate / 100;

    explicit SyntheticSoundSource(std::shared_ptr<BeepSchedule> beeps);
    ~SyntheticSoundSource();
    SyntheticSoundSource(const SyntheticSoundSource&) = delete;
    SyntheticSoundSource& operator=(const SyntheticSoundSource&) = delete;

    // The appsrc; this object keeps a reference for its whole life.
    GstElement* element() const { return m_appsrc.get(); }

    // Sound flows only between start and stop (the pipeline is playing then).
    void start();
    void stop();
    // The sound went away: stop and report it on the bus as the source's error.
    void fail(const QString& message);

    std::uint64_t blocksPushed() const;

private:
    void run();

    std::shared_ptr<BeepSchedule> m_beeps;
    gst::GstRef<GstElement> m_appsrc;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_active = false;
    bool m_failed = false;
    QString m_failure;
    bool m_quit = false;
    std::uint64_t m_blocksPushed = 0;
    std::thread m_thread;
};

} // namespace pixmoth::capture::sound
