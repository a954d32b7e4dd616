#include "app/ResourceLimits.h"

#include <malloc.h>
#include <sys/resource.h>

namespace pixmoth::app {

void raiseOpenFileLimit()
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

void mapLargeBlocksSeparately()
{
    // glibc raises its mapping threshold to the size of each mapped block freed, up to 32 MB, so
    // after the first few frames every frame-sized block would come from an arena and stay there.
    // A fixed threshold keeps blocks larger than any picture mapped. Below it, the preview's
    // frames (a new one every frame, up to a full 4K window's picture) reuse the heap: mapped,
    // each one cost its size in page faults and zeroing, more than drawing it.
    constexpr int threshold = 16 * 1024 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, threshold);
}

void releaseFreedMemory()
{
    ::malloc_trim(0);
}

} // namespace pixmoth::app
