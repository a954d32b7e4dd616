#pragma once

#include <functional>

namespace pixmoth::test {

// The tests' runtime (a Qt application object, GStreamer, offscreen by default) and the run itself.
// `prepareViews` runs once the application object exists, before any test.
int runTests(int argc, char* argv[], const std::function<void()>& prepareViews = {});

} // namespace pixmoth::test
