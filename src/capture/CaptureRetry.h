#pragma once

#include <chrono>

namespace pixmoth::capture {

// How long to wait before trying a refused device again: one second, doubling up to half a
// minute, back to one second once it works.
class CaptureRetry {
public:
    static constexpr std::chrono::milliseconds firstDelay{ 1000 };
    static constexpr std::chrono::milliseconds longestDelay{ 30000 };

    // The delay before the next attempt; each call doubles the one after.
    std::chrono::milliseconds nextDelay();
    void reset() { m_attempts = 0; }
    int attempts() const { return m_attempts; }

private:
    int m_attempts = 0;
};

} // namespace pixmoth::capture
