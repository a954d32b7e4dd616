/*
 * Follows raw descriptor numbers kept outside their owners and asks the kernel whether each is
 * still open after a move, release or reset.
 */
#include "core/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using pixmoth::core::UniqueFd;

namespace {

bool isOpen(int fd)
{
    // Only EBADF means closed. The number must not be reused between the close and this check, or
    // it would look open.
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Closes nothing itself, so each test has to see both ends closed, by an owner or by hand.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
    int ends[2] = { -1, -1 };
};

TEST(UniqueFd, ClosesWhatItOwnsOnceWhereverOwnershipMoves)
{
    Pipe pipe;
    const int read = pipe.ends[0];
    const int write = pipe.ends[1];
    {
        UniqueFd first(read);
        UniqueFd moved(std::move(first));
        EXPECT_FALSE(first.isValid());
        EXPECT_EQ(moved.get(), read);
        // Assigning over an owner closes what it held before.
        UniqueFd other(write);
        other = std::move(moved);
        EXPECT_FALSE(isOpen(write));
        EXPECT_TRUE(isOpen(read));
        // Released, it is the caller's again and survives its owner.
        EXPECT_EQ(other.release(), read);
    }
    EXPECT_TRUE(isOpen(read));
    {
        UniqueFd owner(read);
        owner.reset();
        EXPECT_FALSE(isOpen(read));
        EXPECT_FALSE(owner.isValid());
    }
}

TEST(UniqueFd, AnEmptyOwnerClosesNothing)
{
    Pipe pipe;
    {
        UniqueFd none;
        UniqueFd invalid(-1);
        // Here -1 moves over -1, and destroying both must leave the pipe alone.
        invalid = std::move(none);
        EXPECT_EQ(invalid.get(), -1);
    }
    EXPECT_TRUE(isOpen(pipe.ends[0]));
    EXPECT_TRUE(isOpen(pipe.ends[1]));
    ::close(pipe.ends[0]);
    ::close(pipe.ends[1]);
}

} // namespace
