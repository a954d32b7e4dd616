/*
 * Checks how the application picks between OpenGL, software rendering and whatever the environment
 * asks for, and the log line that explains the pick. The decision works on a plain struct of
 * facts, so a table can describe machines that are not at hand. The render nodes among those facts
 * come from a folder laid out like sysfs, which the second test builds from temporary folders and
 * links.
 */
#include "app/RendererChoice.h"

#include "app/RenderBackend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pixmoth::app;

namespace {

using Renderer = RendererChoice::Renderer;

// An empty driver stands for a node that has none.
RenderNode node(const char* name, const char* driver)
{
    return { QString::fromLatin1(name), QString::fromLatin1(driver) };
}

TEST(RendererChoice, MachinesTable)
{
    // The reason why the X server cannot be used with a GPU; when it is empty, nothing stands in
    // the way. The expected line takes it over word for word after "but".
    const QString xvfb = QStringLiteral("the X server takes no GPU buffers (no DRI3, DRI2 or NV-GLX)");
    struct Case {
        const char* what;
        // Filled by position: QT_QUICK_BACKEND, QSG_RHI_BACKEND, LIBGL_ALWAYS_SOFTWARE,
        // GALLIUM_DRIVER, the render nodes and the X server's obstacle.
        RenderFacts facts;
        Renderer renderer;
        const char* line;
    };
    // The rows also fix which fact wins. A backend named in the environment beats all else, even
    // with no node and an X server obstacle. LIBGL_ALWAYS_SOFTWARE counts when it is "true" but
    // not when it is "0". Of several nodes the first with a GPU driver is used: vgem on renderD128
    // is passed over for i915 on renderD129. If none has one, the line lists every node with its
    // driver, or "no driver".
    const Case cases[] = {
        { "no render node", {}, Renderer::software, "[Renderer] Software: no GPU render node" },
        { "llvmpipe asked for over a GPU",
            { {}, {}, {}, QStringLiteral("llvmpipe"), { node("renderD128", "i915") }, {} }, Renderer::software,
            "[Renderer] Software: GALLIUM_DRIVER=llvmpipe rasterizes in software" },
        { "softpipe", { {}, {}, {}, QStringLiteral("softpipe"), { node("renderD128", "amdgpu") }, {} },
            Renderer::software, "[Renderer] Software: GALLIUM_DRIVER=softpipe rasterizes in software" },
        { "a hardware Gallium driver", { {}, {}, {}, QStringLiteral("radeonsi"), { node("renderD128", "amdgpu") }, {} },
            Renderer::openGL, "[Renderer] OpenGL: GPU driver amdgpu on renderD128" },
        { "Mesa told to rasterize in software",
            { {}, {}, QStringLiteral("true"), {}, { node("renderD128", "i915") }, {} }, Renderer::software,
            "[Renderer] Software: LIBGL_ALWAYS_SOFTWARE is set" },
        { "Mesa told not to", { {}, {}, QStringLiteral("0"), {}, { node("renderD128", "i915") }, {} }, Renderer::openGL,
            "[Renderer] OpenGL: GPU driver i915 on renderD128" },
        { "virtio", { {}, {}, {}, {}, { node("renderD128", "virtio_gpu") }, {} }, Renderer::software,
            "[Renderer] Software: no GPU driver on renderD128 (virtio_gpu)" },
        { "vgem and a node without a driver",
            { {}, {}, {}, {}, { node("renderD128", "vgem"), node("renderD129", "") }, {} }, Renderer::software,
            "[Renderer] Software: no GPU driver on renderD128 (vgem), renderD129 (no driver)" },
        { "i915", { {}, {}, {}, {}, { node("renderD128", "i915") }, {} }, Renderer::openGL,
            "[Renderer] OpenGL: GPU driver i915 on renderD128" },
        { "amdgpu", { {}, {}, {}, {}, { node("renderD128", "amdgpu") }, {} }, Renderer::openGL,
            "[Renderer] OpenGL: GPU driver amdgpu on renderD128" },
        { "nouveau", { {}, {}, {}, {}, { node("renderD128", "nouveau") }, {} }, Renderer::openGL,
            "[Renderer] OpenGL: GPU driver nouveau on renderD128" },
        { "NVIDIA's own driver", { {}, {}, {}, {}, { node("renderD128", "nvidia") }, {} }, Renderer::openGL,
            "[Renderer] OpenGL: GPU driver nvidia on renderD128" },
        { "a GPU after a virtual one",
            { {}, {}, {}, {}, { node("renderD128", "vgem"), node("renderD129", "i915") }, {} }, Renderer::openGL,
            "[Renderer] OpenGL: GPU driver i915 on renderD129" },
        { "a GPU behind a virtual X server", { {}, {}, {}, {}, { node("renderD128", "i915") }, xvfb },
            Renderer::software,
            "[Renderer] Software: i915 on renderD128, but the X server takes no GPU buffers (no DRI3, DRI2 or "
            "NV-GLX)" },
        { "QT_QUICK_BACKEND over a GPU", { QStringLiteral("software"), {}, {}, {}, { node("renderD128", "i915") }, {} },
            Renderer::asEnvironmentSays, "[Renderer] As QT_QUICK_BACKEND=software asks" },
        { "QSG_RHI_BACKEND without one", { {}, QStringLiteral("opengl"), {}, {}, {}, xvfb },
            Renderer::asEnvironmentSays, "[Renderer] As QSG_RHI_BACKEND=opengl asks" },
    };
    for (const Case& c : cases) {
        // Names the row in any failure below, as the expectations do not say which machine they
        // are for.
        SCOPED_TRACE(c.what);
        const RendererChoice choice = chooseRenderer(c.facts);
        EXPECT_EQ(choice.renderer, c.renderer);
        EXPECT_EQ(choice.line(), QString::fromUtf8(c.line));
    }
}

// sysfs's shape: class entries are links to the device's drm folder, whose "device" links to
// the device and its "driver" to the driver's folder.
TEST(RendererChoice, RenderNodesAreReadFromTheirDevicesDrivers)
{
    QTemporaryDir sys;
    ASSERT_TRUE(sys.isValid());
    const QDir root(sys.path());
    // Two devices with drivers, one virtual node without, and card0, which sits beside a render
    // node but is not one. mkpath also creates the parent folders.
    for (const char* folder : { "bus/pci/drivers/i915", "bus/platform/drivers/vgem",
             "devices/pci0000:00/0000:00:02.0/drm/card0", "devices/pci0000:00/0000:00:02.0/drm/renderD128",
             "devices/platform/vgem/drm/renderD129", "devices/virtual/drm/renderD130", "class/drm" })
        ASSERT_TRUE(root.mkpath(QString::fromLatin1(folder)));
    // Both paths are relative to the temporary root and are made absolute, so a link resolves the
    // same wherever it lies.
    const auto link = [&](const char* target, const char* name) {
        ASSERT_TRUE(QFile::link(root.filePath(QString::fromLatin1(target)), root.filePath(QString::fromLatin1(name))))
            << name;
    };
    // For renderD128 the chain runs from class/drm/renderD128 to its folder under devices, through
    // "device" to 0000:00:02.0 and through "driver" to bus/pci/drivers/i915, whose last part is
    // the driver's name.
    link("devices/pci0000:00/0000:00:02.0", "devices/pci0000:00/0000:00:02.0/drm/renderD128/device");
    link("devices/pci0000:00/0000:00:02.0", "devices/pci0000:00/0000:00:02.0/drm/card0/device");
    link("bus/pci/drivers/i915", "devices/pci0000:00/0000:00:02.0/driver");
    link("devices/platform/vgem", "devices/platform/vgem/drm/renderD129/device");
    link("bus/platform/drivers/vgem", "devices/platform/vgem/driver");
    // The class entries are made out of order, 129 before 128, while the result is expected in
    // order of name.
    link("devices/pci0000:00/0000:00:02.0/drm/card0", "class/drm/card0");
    link("devices/platform/vgem/drm/renderD129", "class/drm/renderD129");
    link("devices/pci0000:00/0000:00:02.0/drm/renderD128", "class/drm/renderD128");
    // This node's folder has no "device" link, so its driver is expected to be empty, and the node
    // is still listed.
    link("devices/virtual/drm/renderD130", "class/drm/renderD130");

    const std::vector<RenderNode> nodes = renderNodesIn(root.filePath(QStringLiteral("class/drm")));
    // Four class entries give three nodes, as card0 is left out. Asserted, because the lines below
    // index up to 2.
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].name, QStringLiteral("renderD128"));
    EXPECT_EQ(nodes[0].driver, QStringLiteral("i915"));
    EXPECT_EQ(nodes[1].name, QStringLiteral("renderD129"));
    EXPECT_EQ(nodes[1].driver, QStringLiteral("vgem"));
    EXPECT_EQ(nodes[2].name, QStringLiteral("renderD130"));
    EXPECT_TRUE(nodes[2].driver.isEmpty());

    // A missing folder gives an empty list, the same as a machine without nodes.
    EXPECT_TRUE(renderNodesIn(root.filePath(QStringLiteral("class/none"))).empty());
}

} // namespace
