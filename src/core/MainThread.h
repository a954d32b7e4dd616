#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <utility>

namespace pixmoth::core {

// The one way work gets from another thread (a capture worker, a GStreamer streaming or bus
// thread, the HTTP thread, an image-loading thread) to the main thread. The work runs later, on
// the event loop of `context`'s thread (the main thread for every context we pass), and is dropped
// if `context` is destroyed before then. The caller must know `context` is alive while it posts.
template <typename F> void postToMainThread(QObject* context, F&& work)
{
    if (!context)
        return;
    QMetaObject::invokeMethod(context, std::forward<F>(work), Qt::QueuedConnection);
}

// For a caller that cannot know whether the object still lives: the guard is copied, and only
// looked at on the main thread, so the object may die on the main thread at any time. `work` takes
// the object and runs only if it is still there.
template <typename T, typename F> void postToMainThread(const QPointer<T>& guard, F&& work)
{
    postToMainThread(QCoreApplication::instance(), [guard, work = std::forward<F>(work)]() mutable {
        if (guard)
            work(*guard.data());
    });
}

} // namespace pixmoth::core
