#include "support/TestRun.h"

// The main of the tests of one layer below the app: they draw no views.
int main(int argc, char* argv[])
{
    return pixmoth::test::runTests(argc, argv);
}
