#pragma once

#include <chrono>
#include <optional>

namespace pixmoth::core {

// The time slice asked for threads that others wait on: wide enough for a reply's work.
inline constexpr std::chrono::microseconds shortTimeSlice{ 100 };

// Asks the kernel to run the calling thread in short time slices, so that when it wakes for a
// short burst of work (a status reply, a frame handed on) it runs at once instead of after the
// slice of whatever runs on its core. Its share of the CPU stays the same, as does its nice
// value; threads it starts later get the normal slice. Linux 6.12 and later honour it, earlier
// ones ignore it. Returns whether the thread now runs in short slices.
bool requestShortTimeSlices();

// How a thread (0: the calling one) is scheduled, as the kernel reports it.
struct ThreadScheduling {
    int policy = 0;
    int nice = 0;
    // The thread's slice (the kernel's default one unless asked otherwise); zero from kernels
    // that give ordinary threads no slice of their own.
    std::chrono::nanoseconds slice{ 0 };
    bool resetOnFork = false;
};
std::optional<ThreadScheduling> threadScheduling(int threadId = 0);

} // namespace pixmoth::core
