#pragma once

#include "capture/CaptureLayer.h"
#include "capture/PreviewFrame.h"
#include "capture/PreviewSink.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSizeF>
#include <memory>
#include <mutex>

namespace pixmoth::capture {

// Feeds a capture session's live frames into a view's PreviewSink (a VideoFrameItem's). The
// session hands frames to a sink this object owns, on a streaming thread; the newest one is
// passed on to the target sink on the main thread, so a view may drop its picture item at any
// moment. Frames are shared, never copied; a slow main thread skips frames instead of queueing
// them, and a frame nobody takes is let go at once (it holds a capture buffer). The view
// says how large it draws the picture and whether it is seen, so the session can scale frames
// down to that size and send none while the window is minimized or hidden. Main thread (a QML
// object); only receive() runs on the streaming thread.
class PreviewAttachment : public QObject {
    Q_OBJECT
    // Bound once: the first session set stays, as the session never changes.
    Q_PROPERTY(pixmoth::capture::CaptureSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(pixmoth::capture::PreviewSink* frameSink READ frameSink WRITE setFrameSink NOTIFY frameSinkChanged)
    // The picture's drawn size in device pixels (logical size times the device pixel ratio).
    Q_PROPERTY(QSizeF drawnSize READ drawnSize WRITE setDrawnSize NOTIFY drawnSizeChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // The window the picture is drawn in: a new frame goes to the view only once the window
    // has drawn the previous one, so the main thread never waits for the render thread.
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit PreviewAttachment(QObject* parent = nullptr);
    ~PreviewAttachment() override;

    CaptureSession* session() const { return m_session; }
    void setSession(CaptureSession* session);
    PreviewSink* frameSink() const { return m_target; }
    void setFrameSink(PreviewSink* sink);
    QSizeF drawnSize() const { return m_drawnSize; }
    void setDrawnSize(QSizeF size);
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);

Q_SIGNALS:
    void sessionChanged();
    void frameSinkChanged();
    void drawnSizeChanged();
    void shownChanged();
    void windowChanged();

private:
    void receive(const PreviewFrame& frame);
    void deliver();
    void updateTarget();
    void windowDrewFrame();

    QPointer<CaptureSession> m_session;
    QPointer<PreviewSink> m_target;
    std::unique_ptr<PreviewSink> m_relay;
    QSizeF m_drawnSize;
    bool m_shown = true;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_swapConnection;
    // A frame handed to the view that the window has not drawn yet; main thread.
    bool m_frameInFlight = false;
    QElapsedTimer m_sentAt;

    std::mutex m_mutex;
    PreviewFrame m_pending;
    bool m_deliveryQueued = false;
};

} // namespace pixmoth::capture
