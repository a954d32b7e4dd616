#include "app/RenderBackend.h"
#include "support/TestRun.h"

// The main of the app's and the views' tests: views draw with the renderer the app uses.
int main(int argc, char* argv[])
{
    return pixmoth::test::runTests(argc, argv, [] { pixmoth::app::chooseRenderBackend(); });
}
