#include "capture/PreviewAttachment.h"

namespace pixmoth {

PreviewAttachment::PreviewAttachment(QObject* parent)
    : QObject(parent)
    , m_relay(std::make_unique<QVideoSink>())
{
    connect(m_relay.get(), &QVideoSink::videoFrameChanged, this, &PreviewAttachment::receive, Qt::DirectConnection);
}

PreviewAttachment::~PreviewAttachment()
{
    // After this the session never touches the relay again.
    if (m_session)
        m_session->detachPreview(m_relay.get());
}

void PreviewAttachment::setSession(capture::CaptureSession* session)
{
    if (m_session || !session)
        return;
    m_session = session;
    m_session->attachPreview(m_relay.get());
    updateTarget();
    Q_EMIT sessionChanged();
}

void PreviewAttachment::setDrawnSize(QSizeF size)
{
    if (m_drawnSize == size)
        return;
    m_drawnSize = size;
    updateTarget();
    Q_EMIT drawnSizeChanged();
}

void PreviewAttachment::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    updateTarget();
    Q_EMIT shownChanged();
}

void PreviewAttachment::updateTarget()
{
    if (!m_session)
        return;
    // A picture drawn at no size shows nothing.
    const QSize pixels = m_drawnSize.toSize();
    const bool drawn = m_drawnSize.isNull() || !pixels.isEmpty();
    m_session->setPreviewTarget(m_relay.get(), pixels.isEmpty() ? QSize() : pixels, m_shown && drawn);
}

void PreviewAttachment::setVideoSink(QVideoSink* sink)
{
    if (m_target == sink)
        return;
    m_target = sink;
    Q_EMIT videoSinkChanged();
}

void PreviewAttachment::receive(const QVideoFrame& frame)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = frame;
        if (m_deliveryQueued)
            return;
        m_deliveryQueued = true;
    }
    QMetaObject::invokeMethod(this, &PreviewAttachment::deliver, Qt::QueuedConnection);
}

void PreviewAttachment::deliver()
{
    QVideoFrame frame;
    {
        std::lock_guard lock(m_mutex);
        frame = std::move(m_pending);
        m_pending = QVideoFrame();
        m_deliveryQueued = false;
    }
    if (m_target && frame.isValid())
        m_target->setVideoFrame(frame);
}

} // namespace pixmoth
