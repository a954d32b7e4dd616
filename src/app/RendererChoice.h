#pragma once

#include <QString>
#include <vector>

namespace pixmoth::app {

// A DRM render node and the kernel driver bound to its device ("renderD128", "i915").
struct RenderNode {
    QString name;
    QString driver;
};

// What the renderer is chosen from: facts that cost no GL context to learn.
struct RenderFacts {
    QString quickBackend; // QT_QUICK_BACKEND
    QString rhiBackend; // QSG_RHI_BACKEND
    QString mesaAlwaysSoftware; // LIBGL_ALWAYS_SOFTWARE
    QString galliumDriver; // GALLIUM_DRIVER
    std::vector<RenderNode> renderNodes;
    // Empty when the window system can show what a GPU draws; otherwise why not.
    QString displayWithoutGpu;
};

struct RendererChoice {
    enum class Renderer { software, openGL, asEnvironmentSays };
    Renderer renderer = Renderer::software;
    QString reason;

    // The one line the app prints at start.
    QString line() const;
};

// OpenGL where a GPU driver will draw it, Qt Quick's software renderer elsewhere: OpenGL on a
// software rasterizer redraws the whole window for each live frame.
RendererChoice chooseRenderer(const RenderFacts& facts);

} // namespace pixmoth::app
