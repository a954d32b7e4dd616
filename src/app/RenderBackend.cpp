/*
 * Gathers what the environment, the kernel's DRM folder and the display connection tell about
 * graphics, and hands it to the functions that choose the renderer and the picture sink. The
 * renderer choice is then applied to Qt Quick, which has to happen before the first window is
 * made; both choosers ask the running QGuiApplication for its platform, so it must exist by then.
 * Separately, a window can have its render thread and the rasterizer's workers run at a lower
 * priority.
 */
#include "app/RenderBackend.h"

#include "capture/gst/GstRef.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>
#include <array>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xv.h>

namespace pixmoth::app {

namespace {

// Between the main thread (0) and the recording's threads (10).
constexpr int renderThreadNice = 5;

// Mesa's software rasterizer runs its own worker threads, started with the context on the
// render thread and named after it.
bool isRasterizerThread(const QString& task)
{
    // A thread may end between the listing and this read; the open then fails and it counts as no
    // rasterizer thread.
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    return comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("llvmpipe");
}

// Acts on the thread it is called on, so it has to run on the render thread itself. Linux keeps a
// nice value per thread, which is why thread ids are passed where PRIO_PROCESS suggests a process.
void lowerCurrentRenderThread()
{
    // The basic render loop draws on the main thread, which must keep its priority.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        return;
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), renderThreadNice);
    // The workers already exist by now and don't follow a later change of their creator's nice
    // value, so they are looked up and lowered one by one.
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        if (isRasterizerThread(task))
            ::setpriority(PRIO_PROCESS, pid_t(task.toInt()), renderThreadNice);
    }
}

// Whether the X server can show buffers a GPU drew in: Mesa needs DRI3 or DRI2 for that, NVIDIA's
// own GL its NV-GLX. A virtual X server (Xvfb, Xvnc) has none, and GL there rasterizes in software.
bool xServerTakesGpuBuffers(xcb_connection_t* connection)
{
    constexpr std::array<const char*, 3> names = { "DRI3", "DRI2", "NV-GLX" };
    std::array<xcb_query_extension_cookie_t, names.size()> cookies{};
    // All queries are sent before the first reply is awaited, so the three cost about one round
    // trip.
    for (size_t i = 0; i < names.size(); ++i)
        cookies[i] = xcb_query_extension(connection, uint16_t(std::strlen(names[i])), names[i]);
    bool present = false;
    // The loop goes on after a hit, so that each reply is fetched and freed.
    for (const xcb_query_extension_cookie_t& cookie : cookies) {
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr);
        present = present || (reply && reply->present);
        std::free(reply);
    }
    return present;
}

// Whether xvimagesink can open a port here: an adaptor that takes images (a virtual X server may
// offer the extension with none).
bool xServerPutsXvImages(xcb_connection_t* connection)
{
    // This data belongs to the connection's cache and must not be freed, unlike the adaptor reply
    // below.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xv_id);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!extension || !extension->present || !screen)
        return false;
    xcb_xv_query_adaptors_reply_t* reply
        = xcb_xv_query_adaptors_reply(connection, xcb_xv_query_adaptors(connection, screen->root), nullptr);
    bool found = false;
    if (reply) {
        // The adaptor must handle images, accept them as input for a drawable and have a port. One
        // with type bits image and output, for example, is passed over.
        for (auto it = xcb_xv_query_adaptors_info_iterator(reply); it.rem > 0 && !found; xcb_xv_adaptor_info_next(&it))
            found = (it.data->type & XCB_XV_TYPE_IMAGE_MASK) && (it.data->type & XCB_XV_TYPE_INPUT_MASK)
                && it.data->num_ports > 0;
    }
    // Freed after the loop, because the iterator points into the reply.
    std::free(reply);
    return found;
}

// Returns the reason why GPU drawing can't be shown, or an empty string when nothing speaks
// against it. Only X is probed; Wayland and eglfs are accepted by name, and other platforms are
// refused.
QString displayWithoutGpu()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection() && xServerTakesGpuBuffers(x11->connection()))
            return {};
        return QStringLiteral("the X server takes no GPU buffers (no DRI3, DRI2 or NV-GLX)");
    }
    if (platform.startsWith(QLatin1String("wayland")) || platform == QLatin1String("eglfs"))
        return {};
    return QStringLiteral("the %1 platform shows no GPU buffers").arg(platform);
}

} // namespace

// Lists the render nodes sorted by name, with the driver taken from the last part of the resolved
// link: a link ending in "drivers/i915" gives "i915". A node without that link keeps an empty
// driver, and a missing folder gives an empty list.
std::vector<RenderNode> renderNodesIn(const QString& drmClassDir)
{
    std::vector<RenderNode> nodes;
    const QDir dir(drmClassDir);
    const QStringList names = dir.entryList({ QStringLiteral("renderD*") }, QDir::Dirs | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString driver = QFileInfo(dir.filePath(name + QStringLiteral("/device/driver"))).canonicalFilePath();
        nodes.push_back({ name, driver.isEmpty() ? QString() : QFileInfo(driver).fileName() });
    }
    return nodes;
}

RendererChoice chooseRenderBackend()
{
    RenderFacts facts;
    facts.quickBackend = qEnvironmentVariable("QT_QUICK_BACKEND");
    facts.rhiBackend = qEnvironmentVariable("QSG_RHI_BACKEND");
    facts.mesaAlwaysSoftware = qEnvironmentVariable("LIBGL_ALWAYS_SOFTWARE");
    facts.galliumDriver = qEnvironmentVariable("GALLIUM_DRIVER");
    facts.renderNodes = renderNodesIn(QStringLiteral("/sys/class/drm"));
    facts.displayWithoutGpu = displayWithoutGpu();
    const RendererChoice choice = chooseRenderer(facts);
    switch (choice.renderer) {
    case RendererChoice::Renderer::software:
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        break;
    case RendererChoice::Renderer::openGL:
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        break;
    // No API is set here, which leaves Qt to read its own variables.
    case RendererChoice::Renderer::asEnvironmentSays:
        break;
    }
    return choice;
}

PicturePath choosePictureSink()
{
    PictureFacts facts;
    facts.forced = qEnvironmentVariable("PIXMOTH_PICTURE");
    facts.platform = QGuiApplication::platformName();
    // Elsewhere the X facts keep their false defaults; choosePicturePath turns such platforms down
    // before looking at them.
    if (facts.platform == QLatin1String("xcb")) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        facts.xServerHasXv = x11 && x11->connection() && xServerPutsXvImages(x11->connection());
        facts.xvimagesink = capture::gst::elementFactoryExists("xvimagesink");
        facts.ximagesink = capture::gst::elementFactoryExists("ximagesink");
    }
    return choosePicturePath(facts);
}

void lowerRenderThreadPriority(QQuickWindow& window)
{
    // The direct connection runs the slot on the thread that emits the signal, the render thread
    // where there is one. A queued one would run it on the main thread, where it returns without
    // lowering anything. Connect before the window's scene graph starts, or the signal is missed.
    QObject::connect(
        &window, &QQuickWindow::sceneGraphInitialized, &window, &lowerCurrentRenderThread, Qt::DirectConnection);
}

} // namespace pixmoth::app
