/*
 * Turns facts gathered beforehand into a choice between Qt Quick's software renderer and OpenGL.
 * chooseRenderer is a chain of early returns in which the first fact that matches wins: Qt's
 * environment variables, then Mesa's, then the render nodes, then the display. Each return also
 * carries a reason, worded to fit the sentence that line() builds around it.
 */
#include "app/RendererChoice.h"

#include <QStringList>

namespace pixmoth::app {

namespace {

// Kernel drivers of GPUs that Mesa (or the vendor's own GL) draws on in hardware. Virtual GPUs
// are not among them: whether virtio_gpu or vmwgfx has 3D behind it only a GL context can tell.
bool isGpuDriver(const QString& driver)
{
    // The match is exact and case-sensitive; a node without a driver has an empty name and so does
    // not count as a GPU.
    static const QStringList gpus = {
        QStringLiteral("i915"),
        QStringLiteral("xe"),
        QStringLiteral("amdgpu"),
        QStringLiteral("radeon"),
        QStringLiteral("nouveau"),
        QStringLiteral("nvidia"),
        QStringLiteral("msm"),
        QStringLiteral("panfrost"),
        QStringLiteral("panthor"),
        QStringLiteral("lima"),
        QStringLiteral("v3d"),
        QStringLiteral("vc4"),
        QStringLiteral("etnaviv"),
        QStringLiteral("tegra"),
        QStringLiteral("asahi"),
        QStringLiteral("powervr"),
    };
    return gpus.contains(driver);
}

// Mesa's reading of a boolean variable.
bool mesaTrue(const QString& value)
{
    // " TRUE " counts as set, while "on" and an empty value do not.
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes")
        || v == QLatin1String("y");
}

bool isSoftwareRasterizer(const QString& galliumDriver)
{
    const QString d = galliumDriver.trimmed().toLower();
    return d == QLatin1String("llvmpipe") || d == QLatin1String("softpipe") || d == QLatin1String("swr");
}

RendererChoice software(const QString& reason)
{
    return { RendererChoice::Renderer::software, reason };
}

} // namespace

QString RendererChoice::line() const
{
    switch (renderer) {
    case Renderer::openGL:
        return QStringLiteral("[Renderer] OpenGL: ") + reason;
    // The reason has to be a noun phrase here: QT_QUICK_BACKEND=software gives "[Renderer] As
    // QT_QUICK_BACKEND=software asks".
    case Renderer::asEnvironmentSays:
        return QStringLiteral("[Renderer] As ") + reason + QStringLiteral(" asks");
    case Renderer::software:
        break;
    }
    return QStringLiteral("[Renderer] Software: ") + reason;
}

RendererChoice chooseRenderer(const RenderFacts& facts)
{
    if (!facts.quickBackend.isEmpty())
        return { RendererChoice::Renderer::asEnvironmentSays,
            QStringLiteral("QT_QUICK_BACKEND=") + facts.quickBackend };
    if (!facts.rhiBackend.isEmpty())
        return { RendererChoice::Renderer::asEnvironmentSays, QStringLiteral("QSG_RHI_BACKEND=") + facts.rhiBackend };
    if (mesaTrue(facts.mesaAlwaysSoftware))
        return software(QStringLiteral("LIBGL_ALWAYS_SOFTWARE is set"));
    // Another driver name does not select OpenGL by itself; the checks below still decide.
    if (isSoftwareRasterizer(facts.galliumDriver))
        return software(QStringLiteral("GALLIUM_DRIVER=%1 rasterizes in software").arg(facts.galliumDriver.trimmed()));
    if (facts.renderNodes.empty())
        return software(QStringLiteral("no GPU render node"));
    const RenderNode* gpu = nullptr;
    QStringList others;
    // The first node with a known driver ends the search, so a virtual GPU listed before a real
    // one does not hide it. The nodes passed over are collected just for the message, as in "no
    // GPU driver on renderD128 (virtio_gpu)".
    for (const RenderNode& node : facts.renderNodes) {
        if (isGpuDriver(node.driver)) {
            gpu = &node;
            break;
        }
        others << QStringLiteral("%1 (%2)").arg(
            node.name, node.driver.isEmpty() ? QStringLiteral("no driver") : node.driver);
    }
    if (!gpu)
        return software(QStringLiteral("no GPU driver on ") + others.join(QStringLiteral(", ")));
    // All three texts go in with one arg call, so a percent sign inside one is not taken as a
    // place for the next.
    if (!facts.displayWithoutGpu.isEmpty())
        return software(QStringLiteral("%1 on %2, but %3").arg(gpu->driver, gpu->name, facts.displayWithoutGpu));
    return { RendererChoice::Renderer::openGL, QStringLiteral("GPU driver %1 on %2").arg(gpu->driver, gpu->name) };
}

} // namespace pixmoth::app
