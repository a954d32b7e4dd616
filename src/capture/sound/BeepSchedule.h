#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace pixmoth::capture::sound {

// The beeps of a synthetic device with sound: each starts exactly at the timestamp of a frame in
// which the picture flashes white, so that a recording shows its sync in the file alone. The
// picture's thread stamps its frames here and the sound's thread reads the clock here, under one
// lock: sound generated up to a time sees every flash stamped before it. Any thread.
class BeepSchedule {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int toneHz = 1000;
    static constexpr std::uint64_t beepNanoseconds = 100'000'000;

    using ReadClock = std::function<std::uint64_t()>;

    // Reads the clock for a frame (nanoseconds of running time); a flash frame's time starts a beep.
    std::uint64_t stampFrame(bool flash, const ReadClock& now);
    // Reads the clock for the sound.
    std::uint64_t readClock(const ReadClock& now);

    // Fills `frames` interleaved frames of `channels` samples, the first at `start` nanoseconds and
    // one every 1/48000 s; beeps are a sine at 1 kHz, silence elsewhere. Flashes that no later
    // sound can reach are forgotten.
    void fill(std::uint64_t start, std::int16_t* samples, int frames, int channels);

private:
    std::mutex m_mutex;
    std::deque<std::uint64_t> m_flashes;
};

} // namespace pixmoth::capture::sound
