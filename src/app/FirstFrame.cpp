#include "app/FirstFrame.h"

#include <QEventLoop>
#include <QQuickWindow>
#include <QTimer>

namespace pixmoth::app {

void waitForFirstFrame(QQuickWindow& window, std::chrono::milliseconds limit)
{
    QEventLoop loop;
    // Emitted on the render thread where there is one.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace pixmoth::app
