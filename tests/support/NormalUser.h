#pragma once

#include <QString>
#include <optional>

namespace pixmoth::test {

// Test programs that start the real app run it as people do: as a normal user. Started as root,
// such a program forks; the child drops to an unprivileged user (PIXMOTH_TEST_USER, else
// "nobody") with a home, TMPDIR, artefact folder and X authority of its own, and runs the tests,
// while the parent waits, copies the artefacts back and removes what the child left.
struct NormalUserSwitch {
    // Set in the parent: the exit code to end with.
    std::optional<int> parentExit;
    // Set where no unprivileged user can be had (no such user, a user namespace without it, ...):
    // the tests cannot run as one and skip with this reason.
    QString unavailable;
};

NormalUserSwitch runAsNormalUser(int argc, char* argv[]);

} // namespace pixmoth::test
