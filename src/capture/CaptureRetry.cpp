#include "capture/CaptureRetry.h"

#include <algorithm>

namespace pixmoth::capture {

std::chrono::milliseconds CaptureRetry::nextDelay()
{
    // Past 2^5 the delay is capped anyway; stop the shift from growing.
    const int doublings = std::min(m_attempts, 5);
    ++m_attempts;
    return std::min(firstDelay * (1 << doublings), longestDelay);
}

} // namespace pixmoth::capture
