/*
 * Checks that a thread can ask the Linux scheduler for short time slices while keeping its nice
 * value and not passing the slices on to threads it starts, and that a thread under another policy
 * is refused. Scheduling is read before and after the request and compared.
 */
#include "core/ShortTimeSlices.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

using namespace pixmoth::core;

namespace {

id_t currentThread() { return id_t(::syscall(SYS_gettid)); }

// Custom slices for ordinary threads came with Linux 6.12.
bool kernelHonoursSlices()
{
    utsname name{};
    int major = 0;
    int minor = 0;
    // A release of 6.12 or 7.0 passes, 6.9 does not; a release that can't be parsed counts as too
    // old.
    return ::uname(&name) == 0 && std::sscanf(name.release, "%d.%d", &major, &minor) == 2
        && (major > 6 || (major == 6 && minor >= 12));
}

// Each case runs on a thread of its own, so the test's main thread keeps its scheduling.
TEST(ShortTimeSlices, TheCallingThreadGetsThemItsNiceStaysAndItsChildrenDoNot)
{
    if (!kernelHonoursSlices())
        GTEST_SKIP() << "this kernel runs every ordinary thread in the same slices";
    std::thread([] {
        // A nice value other than the usual 0 would reveal a request that resets it.
        ASSERT_EQ(::setpriority(PRIO_PROCESS, currentThread(), 3), 0);
        const auto before = threadScheduling();
        ASSERT_TRUE(before);
        ASSERT_TRUE(requestShortTimeSlices());

        const auto mine = threadScheduling();
        ASSERT_TRUE(mine);
        EXPECT_EQ(mine->slice, shortTimeSlice);
        EXPECT_EQ(mine->nice, 3);
        EXPECT_EQ(mine->policy, SCHED_OTHER);
        EXPECT_TRUE(mine->resetOnFork);

        std::optional<ThreadScheduling> child;
        std::thread([&child] { child = threadScheduling(); }).join();
        ASSERT_TRUE(child);
        EXPECT_EQ(child->slice, before->slice);
        EXPECT_NE(child->slice, shortTimeSlice);
        // Reset on fork clears negative nice values but keeps positive ones, so the child still
        // has 3.
        EXPECT_EQ(child->nice, 3);
    }).join();
}

TEST(ShortTimeSlices, AThreadOfAnotherPolicyIsLeftAlone)
{
    std::thread([] {
        // SCHED_IDLE accepts no priority other than 0, and a thread ID of 0 means the calling
        // thread.
        const sched_param none{};
        ASSERT_EQ(::sched_setscheduler(0, SCHED_IDLE, &none), 0);
        const auto before = threadScheduling();
        ASSERT_TRUE(before);
        EXPECT_FALSE(requestShortTimeSlices());
        const auto after = threadScheduling();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->policy, SCHED_IDLE);
        EXPECT_EQ(after->slice, before->slice);
    }).join();
}

} // namespace
