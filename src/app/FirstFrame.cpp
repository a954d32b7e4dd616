#include "app/FirstFrame.h"

#include "core/JobScheduler.h"

#include <QEventLoop>
#include <QQuickWindow>

namespace pixmoth::app {

void waitForFirstFrame(QQuickWindow& window, std::chrono::milliseconds limit)
{
    QEventLoop loop;
    // Emitted on the render thread where there is one.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    core::mainThreadScheduler()->schedule(limit, &loop, [&loop] { loop.quit(); });
    loop.exec();
}

} // namespace pixmoth::app
