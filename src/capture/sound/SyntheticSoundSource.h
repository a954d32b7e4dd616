#pragma once

#include "capture/gst/AppSourceFeed.h"
#include "capture/sound/BeepSchedule.h"

#include <QString>
#include <cstdint>
#include <gst/gst.h>
#include <memory>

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
    GstElement* element() const { return m_feed.element(); }

    // Sound flows only between start and stop (the pipeline is playing then).
    void start() { m_feed.start(); }
    void stop() { m_feed.stop(); }
    // The sound went away: stop and report it on the bus as the source's error.
    void fail(const QString& message) { m_feed.fail(message); }

    std::uint64_t blocksPushed() const;

private:
    void run(gst::AppSourceFeed::Lock& lock);

    std::shared_ptr<BeepSchedule> m_beeps;
    // Guarded by the feed's mutex.
    std::uint64_t m_blocksPushed = 0;
    gst::AppSourceFeed m_feed;
};

} // namespace pixmoth::capture::sound
