#pragma once

class QQuickWindow;

namespace pixmoth::app {

// Lets the window's render thread, and the rasterizer threads a software OpenGL starts with it,
// yield to the main and HTTP threads: drawing a frame late costs a frame, a reply waiting
// behind the drawing costs every client. They stay ahead of the recording's threads.
void lowerRenderThreadPriority(QQuickWindow& window);

} // namespace pixmoth::app
