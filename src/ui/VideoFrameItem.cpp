/*
 * Takes frames from the sink, works out where they fit in the item and gives them to the scene
 * graph as a texture. setFrame() stores the frame and asks for a repaint; updatePaintNode() then
 * makes the texture, once per stored frame. The content rectangle is worked out again only when
 * the size of the frame or of the item changes.
 */
#include "ui/VideoFrameItem.h"

#include "ui/TexturedNode.h"

#include <QQuickWindow>
#include <cmath>
#include <memory>

namespace pixmoth::ui {

VideoFrameItem::VideoFrameItem(QQuickItem* parent)
    : QQuickItem(parent)
    , m_sink(new capture::PreviewSink(this))
{
    setFlag(ItemHasContents);
    connect(m_sink, &capture::PreviewSink::framePresented, this, &VideoFrameItem::setFrame);
}

VideoFrameItem::~VideoFrameItem() = default;

QRectF VideoFrameItem::fittedRect(QSizeF frame, QRectF bounds)
{
    if (frame.isEmpty() || bounds.isEmpty())
        return bounds;
    // A 1080 by 1920 frame in 400 by 400 bounds becomes 225 by 400, 87.5 from the left.
    const QSizeF size = frame.scaled(bounds.size(), Qt::KeepAspectRatio);
    return { bounds.x() + (bounds.width() - size.width()) / 2, bounds.y() + (bounds.height() - size.height()) / 2,
        size.width(), size.height() };
}

void VideoFrameItem::setFrame(const capture::PreviewFrame& frame)
{
    const QSize before = m_frame.size();
    m_frame = frame;
    m_frameChanged = true;
    update();
    if (m_frame.size() != before) {
        updateContentRect();
        Q_EMIT frameSizeChanged();
    }
}

QRectF VideoFrameItem::snappedToPixels(QRectF rect)
{
    // The edges are rounded, not the width: 87.5 and 312.5 become 88 and 313.
    return QRectF(QPointF(std::round(rect.left()), std::round(rect.top())),
        QPointF(std::round(rect.right()), std::round(rect.bottom())));
}

void VideoFrameItem::updateContentRect()
{
    const QRectF rect = !m_frame.isNull() ? snappedToPixels(fittedRect(m_frame.size(), boundingRect())) : QRectF();
    if (rect == m_contentRect)
        return;
    m_contentRect = rect;
    Q_EMIT contentRectChanged();
}

void VideoFrameItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        updateContentRect();
        update();
    }
}

QSGNode* VideoFrameItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<TexturedNode*>(oldNode);
    if (m_frame.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new TexturedNode;
        node->addImage(*window());
        // A new node has no texture, so the stored frame counts as changed even if an earlier node
        // showed it.
        m_frameChanged = true;
    }
    if (m_frameChanged) {
        m_frameChanged = false;
        std::unique_ptr<QSGTexture> texture(window()->createTextureFromImage(m_frame.image()));
        // The flag is already cleared here, but with the node gone the next call makes a new one
        // and sets it again.
        if (!texture) {
            delete node;
            return nullptr;
        }
        node->setTexture(std::move(texture));
    }
    node->image(0)->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    node->image(0)->setRect(m_contentRect);
    return node;
}

} // namespace pixmoth::ui
