#pragma once

class QQuickWindow;

namespace pixmoth::app {

// Qt Quick's software renderer, unless QT_QUICK_BACKEND names another. It repaints only what
// changed, so a live frame costs a blit of the picture alone; the OpenGL scene graph redraws the
// whole window for it, which on a software OpenGL costs several times a plain video sink. The
// window uses no shader effects, so it looks the same on both. Call before the first window.
void chooseRenderBackend();

// Lets the window's render thread, where there is one, and the rasterizer threads a software
// OpenGL starts with it, yield to the main and HTTP threads: drawing a frame late costs a frame,
// a reply waiting behind the drawing costs every client. They stay ahead of the recording's
// threads.
void lowerRenderThreadPriority(QQuickWindow& window);

} // namespace pixmoth::app
