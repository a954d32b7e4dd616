#include "app/RenderBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QThread>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pixmoth::app {

namespace {

// Between the main thread (0) and the recording's threads (10).
constexpr int renderThreadNice = 5;

// Mesa's software rasterizer runs its own worker threads, started with the context on the
// render thread and named after it.
bool isRasterizerThread(const QString& task)
{
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    return comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("llvmpipe");
}

void lowerCurrentRenderThread()
{
    // The basic render loop draws on the main thread, which must keep its priority.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        return;
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), renderThreadNice);
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        if (isRasterizerThread(task))
            ::setpriority(PRIO_PROCESS, pid_t(task.toInt()), renderThreadNice);
    }
}

} // namespace

void chooseRenderBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void lowerRenderThreadPriority(QQuickWindow& window)
{
    QObject::connect(
        &window, &QQuickWindow::sceneGraphInitialized, &window, &lowerCurrentRenderThread, Qt::DirectConnection);
}

} // namespace pixmoth::app
