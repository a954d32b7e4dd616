#pragma once

#include "capture/PreviewFrame.h"
#include "capture/PreviewSink.h"

#include <QQuickItem>
#include <QSize>
#include <QtQml/qqmlregistration.h>

namespace pixmoth::ui {

// Draws the newest frame of its sink, as large as fits with the aspect ratio kept, as a plain
// image node. Qt Quick's software renderer blits such a node and repaints only its rectangle per
// frame. The frame's image (what the capture preview sends, already at the drawn size, over the
// capture buffer) becomes the texture as it is: the software renderer draws from its pixels
// where they lie. Main thread.
class VideoFrameItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pixmoth::capture::PreviewSink* frameSink READ frameSink CONSTANT)
    // The size of the frame drawn now; empty before the first one.
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameSizeChanged)
    // Where the frame is drawn, in this item's coordinates; empty before the first frame.
    Q_PROPERTY(QRectF contentRect READ contentRect NOTIFY contentRectChanged)

public:
    explicit VideoFrameItem(QQuickItem* parent = nullptr);
    ~VideoFrameItem() override;

    capture::PreviewSink* frameSink() const { return m_sink; }
    QSize frameSize() const { return m_frame.size(); }
    QRectF contentRect() const { return m_contentRect; }

    // Where a frame of `frame` size is drawn inside `bounds`: centred, as large as fits.
    static QRectF fittedRect(QSizeF frame, QRectF bounds);
    // The rectangle with its edges moved to the nearest whole pixels. The software renderer
    // repaints whole pixels: a picture edge inside one leaves that pixel to what is drawn over
    // it (the border), which then blends into itself frame after frame.
    static QRectF snappedToPixels(QRectF rect);

Q_SIGNALS:
    void frameSizeChanged();
    void contentRectChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    void setFrame(const capture::PreviewFrame& frame);
    void updateContentRect();

    capture::PreviewSink* m_sink = nullptr;
    capture::PreviewFrame m_frame;
    bool m_frameChanged = false;
    QRectF m_contentRect;
};

} // namespace pixmoth::ui
