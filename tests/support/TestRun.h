#pragma once

namespace pixmoth::test {

// The tests' runtime (a Qt application object, GStreamer, offscreen by default) and the run itself.
int runTests(int argc, char* argv[]);

} // namespace pixmoth::test
