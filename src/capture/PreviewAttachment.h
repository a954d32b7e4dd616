#pragma once

#include "capture/CaptureLayer.h"
#include "capture/CaptureSessionForeign.h"

#include <QObject>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <mutex>

namespace pixmoth {

// Feeds a capture session's live frames into a QVideoSink (a VideoOutput's). The session hands
// frames to a sink this object owns, on a streaming thread; the newest one is passed on to the
// target sink on the main thread, so a view may drop its VideoOutput at any moment. Frames are
// shared, never copied here; a slow main thread skips frames instead of queueing them.
class PreviewAttachment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Bound once: the first session set stays, as the session never changes.
    Q_PROPERTY(pixmoth::capture::CaptureSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)

public:
    explicit PreviewAttachment(QObject* parent = nullptr);
    ~PreviewAttachment() override;

    capture::CaptureSession* session() const { return m_session; }
    void setSession(capture::CaptureSession* session);
    QVideoSink* videoSink() const { return m_target; }
    void setVideoSink(QVideoSink* sink);

Q_SIGNALS:
    void sessionChanged();
    void videoSinkChanged();

private:
    void receive(const QVideoFrame& frame);
    void deliver();

    QPointer<capture::CaptureSession> m_session;
    QPointer<QVideoSink> m_target;
    std::unique_ptr<QVideoSink> m_relay;

    std::mutex m_mutex;
    QVideoFrame m_pending;
    bool m_deliveryQueued = false;
};

} // namespace pixmoth
