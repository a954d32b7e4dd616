#pragma once

#include "app/PicturePath.h"
#include "app/RendererChoice.h"

#include <QString>
#include <vector>

class QQuickWindow;

namespace pixmoth::app {

// The DRM render nodes in a sysfs class folder (/sys/class/drm) with their devices' drivers,
// in name order.
std::vector<RenderNode> renderNodesIn(const QString& drmClassDir);

// Picks the renderer from this machine's facts (chooseRenderer) and sets it for every window.
// Reading the kernel's drivers and asking the X server for its extensions costs well under a
// millisecond, where creating a GL context only to read its renderer string would load the
// driver (and, on a software rasterizer, LLVM) on the way to the first window.
// Call after QGuiApplication exists and before the first window.
RendererChoice chooseRenderBackend();

// Picks how the live picture is drawn (choosePicturePath) from the platform, the environment, the
// installed sinks and the X server's extensions. Call after QGuiApplication and gst_init.
PicturePath choosePictureSink();

// Lets the window's render thread, where there is one, and the rasterizer threads a software
// OpenGL starts with it, yield to the main and HTTP threads: drawing a frame late costs a frame,
// a reply waiting behind the drawing costs every client. They stay ahead of the recording's
// threads.
void lowerRenderThreadPriority(QQuickWindow& window);

} // namespace pixmoth::app
