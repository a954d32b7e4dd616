/*
 * Keeps the times of flash frames in a queue and renders a tone of fixed length from each of them
 * into sample buffers.
 */
#include "capture/sound/BeepSchedule.h"

#include <cmath>
#include <numbers>

namespace pixmoth::capture::sound {

namespace {

constexpr double amplitude = 0.5 * 32767;
// A running time no clock gives (GStreamer's "none").
constexpr std::uint64_t noTime = ~std::uint64_t(0);

} // namespace

std::uint64_t BeepSchedule::stampFrame(bool flash, const ReadClock& now)
{
    std::lock_guard lock(m_mutex);
    // Read inside the lock: a clock read before it could let the sound thread pass this time
    // before the flash is queued.
    const std::uint64_t time = now();
    if (flash && time != noTime)
        m_flashes.push_back(time);
    return time;
}

std::uint64_t BeepSchedule::readClock(const ReadClock& now)
{
    std::lock_guard lock(m_mutex);
    return now();
}

void BeepSchedule::fill(std::uint64_t start, std::int16_t* samples, int frames, int channels)
{
    std::lock_guard lock(m_mutex);
    while (!m_flashes.empty() && m_flashes.front() + beepNanoseconds <= start)
        m_flashes.pop_front();
    for (int i = 0; i < frames; ++i) {
        // Computed from the index rather than added up, so rounding does not accumulate: frame 48
        // lies exactly 1,000,000 ns after start.
        const std::uint64_t time = start + std::uint64_t(i) * 1'000'000'000ull / sampleRate;
        double value = 0;
        // The flashes are in time order, so the first one later than this sample ends the search.
        // Where two beeps overlap, the earlier one is heard.
        for (const std::uint64_t flash : m_flashes) {
            if (flash > time)
                break;
            if (time < flash + beepNanoseconds) {
                const double since = double(time - flash) / 1e9;
                // A cosine starts at full height, so the onset is a sharp edge.
                value = amplitude * std::cos(2 * std::numbers::pi * toneHz * since);
                break;
            }
        }
        for (int c = 0; c < channels; ++c)
            samples[std::size_t(i) * std::size_t(channels) + std::size_t(c)] = std::int16_t(std::lround(value));
    }
}

} // namespace pixmoth::capture::sound
