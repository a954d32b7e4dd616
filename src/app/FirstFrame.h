#pragma once

#include <chrono>

class QQuickWindow;

namespace pixmoth::app {

// Runs the event loop until `window` has put its first frame on the screen, or `limit` has
// passed: a window that is not exposed (started minimized, on a hidden workspace) does not hold
// up the rest of the start.
void waitForFirstFrame(QQuickWindow& window, std::chrono::milliseconds limit = std::chrono::milliseconds(250));

} // namespace pixmoth::app
