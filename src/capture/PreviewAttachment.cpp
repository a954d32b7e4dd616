#include "capture/PreviewAttachment.h"

#include "core/MainThread.h"

#include <utility>

namespace pixmoth::capture {

namespace {

// A window that draws nothing for this long (the picture not shown in it) gets the next frame.
constexpr qint64 inFlightLimitMs = 100;

} // namespace

PreviewAttachment::PreviewAttachment(QObject* parent)
    : QObject(parent)
    , m_relay(std::make_unique<PreviewSink>())
{
    connect(m_relay.get(), &PreviewSink::framePresented, this, &PreviewAttachment::receive, Qt::DirectConnection);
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
        pending = !m_pending.isNull() && !m_deliveryQueued;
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

void PreviewAttachment::setFrameSink(PreviewSink* sink)
{
    if (m_target == sink)
        return;
    m_target = sink;
    Q_EMIT frameSinkChanged();
}

void PreviewAttachment::receive(const PreviewFrame& frame)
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
    PreviewFrame frame;
    {
        std::lock_guard lock(m_mutex);
        m_deliveryQueued = false;
        // The newest frame waits for the window to finish drawing the one before it; with no
        // sink to take it, it is let go now.
        if (m_target && m_frameInFlight && m_window && m_window->isExposed() && m_sentAt.elapsed() < inFlightLimitMs)
            return;
        frame = std::exchange(m_pending, PreviewFrame());
    }
    if (!m_target || frame.isNull())
        return;
    m_target->present(frame);
    m_frameInFlight = m_window != nullptr;
    m_sentAt.start();
}

} // namespace pixmoth::capture
