#include "app/RenderBackend.h"
#include "support/NormalUser.h"
#include "support/TestRun.h"

#include <cstdio>

// The main of test programs that start the real app: as root, they run it as a normal user.
int main(int argc, char* argv[])
{
    const pixmoth::test::NormalUserSwitch normalUser = pixmoth::test::runAsNormalUser(argc, argv);
    if (normalUser.parentExit)
        return *normalUser.parentExit;
    if (!normalUser.unavailable.isEmpty()) {
        // The line CTest takes for a skip, as the tests themselves would print it.
        std::printf("[  SKIPPED ] not run as a normal user: %s\n", qPrintable(normalUser.unavailable));
        return 0;
    }
    return pixmoth::test::runTests(argc, argv, [] { pixmoth::app::chooseRenderBackend(); });
}
