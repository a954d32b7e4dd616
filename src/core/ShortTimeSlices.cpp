#include "core/ShortTimeSlices.h"

#include <cstdint>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pixmoth::core {

namespace {

// The kernel's struct sched_attr (its first, 56-byte version); the uapi header that declares it
// clashes with glibc's <sched.h>, and glibc has no wrapper for the calls.
struct SchedAttributes {
    std::uint32_t size = sizeof(SchedAttributes);
    std::uint32_t policy = 0;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0;
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
    std::uint32_t utilMin = 0;
    std::uint32_t utilMax = 0;
};
static_assert(sizeof(SchedAttributes) == 56);

constexpr std::uint64_t resetOnForkFlag = 0x01;

bool readAttributes(int threadId, SchedAttributes& attributes)
{
    return ::syscall(SYS_sched_getattr, threadId, &attributes, sizeof attributes, 0) == 0;
}

} // namespace

bool requestShortTimeSlices()
{
    SchedAttributes attributes;
    if (!readAttributes(0, attributes))
        return false;
    if (attributes.policy != SCHED_OTHER && attributes.policy != SCHED_BATCH)
        return false;
    // Setting sets everything: policy and nice go back as they were read.
    attributes.size = sizeof attributes;
    attributes.runtime = std::uint64_t(std::chrono::nanoseconds(shortTimeSlice).count());
    attributes.flags |= resetOnForkFlag;
    if (::syscall(SYS_sched_setattr, 0, &attributes, 0) != 0)
        return false;
    // Kernels without slices of one's own take the call and ignore the slice.
    const auto now = threadScheduling();
    return now && now->slice == shortTimeSlice;
}

std::optional<ThreadScheduling> threadScheduling(int threadId)
{
    SchedAttributes attributes;
    if (!readAttributes(threadId, attributes))
        return std::nullopt;
    return ThreadScheduling{ int(attributes.policy), attributes.nice,
        std::chrono::nanoseconds(attributes.runtime), (attributes.flags & resetOnForkFlag) != 0 };
}

} // namespace pixmoth::core
