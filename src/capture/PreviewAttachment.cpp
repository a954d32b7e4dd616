#include "capture/PreviewAttachment.h"

#include "core/MainThread.h"

namespace pixmoth::capture {

namespace {

// A window that draws nothing for this long (the picture not shown in it) gets the next frame.
constexpr qint64 inFlightLimitMs = 100;

} // namespace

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

void PreviewAttachment::setSession(CaptureSession* session)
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

void PreviewAttachment::setWindow(QQuickWindow* window)
{
    if (m_window == window)
        return;
    QObject::disconnect(m_swapConnection);
    m_window = window;
    m_frameInFlight = false;
    // Emitted on the render thread; handled on this object's.
    if (m_window)
        m_swapConnection = connect(
            m_window, &QQuickWindow::frameSwapped, this, &PreviewAttachment::windowDrewFrame, Qt::QueuedConnection);
    Q_EMIT windowChanged();
}

void PreviewAttachment::windowDrewFrame()
{
    m_frameInFlight = false;
    bool pending = false;
    {
        std::lock_guard lock(m_mutex);
        pending = m_pending.isValid() && !m_deliveryQueued;
    }
    if (pending)
        deliver();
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
    core::postToMainThread(this, [this] { deliver(); });
}

void PreviewAttachment::deliver()
{
    QVideoFrame frame;
    {
        std::lock_guard lock(m_mutex);
        m_deliveryQueued = false;
        // The newest frame waits for the window to finish drawing the one before it.
        if (m_frameInFlight && m_window && m_window->isExposed() && m_sentAt.elapsed() < inFlightLimitMs)
            return;
        frame = std::move(m_pending);
        m_pending = QVideoFrame();
    }
    if (!m_target || !frame.isValid())
        return;
    m_target->setVideoFrame(frame);
    m_frameInFlight = m_window != nullptr;
    m_sentAt.start();
}

} // namespace pixmoth::capture
