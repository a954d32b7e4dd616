#include "support/TestRun.h"

int main(int argc, char* argv[])
{
    return pixmoth::test::runTests(argc, argv);
}
