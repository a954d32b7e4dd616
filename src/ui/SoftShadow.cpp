/*
 * Draws a shadow by stretching one blurred texture over nine image nodes. The setters store a
 * value and, through changeShape, mark the texture as stale and ask for an update; updatePaintNode
 * then renews it if marked and lays out the nine rectangles. A change of size alone moves the
 * rectangles and leaves the texture as it is.
 */
#include "ui/SoftShadow.h"

#include "ui/ShadowNinePatch.h"
#include "ui/TexturedNode.h"

#include <QQuickWindow>
#include <algorithm>
#include <array>
#include <cmath>

namespace pixmoth::ui {

namespace {

// Where the three columns (or rows) of a nine-patch go: each edge keeps `border`, or half the
// length when the whole is shorter than two borders.
std::array<qreal, 4> stops(qreal start, qreal length, qreal border)
{
    // With a border of 23 and a length of 30 the edge is 15, so the two inner stops meet and the
    // middle has no width.
    const qreal edge = std::min(border, length / 2);
    return { start, start + edge, start + length - edge, start + length };
}

} // namespace

SoftShadow::SoftShadow(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void SoftShadow::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(m_cornerRadius, radius))
        return;
    // The patch is drawn for whole pixels, so going from 10.2 to 10.4 changes the property but
    // needs no new texture.
    const bool newShape = std::lround(radius) != std::lround(m_cornerRadius);
    m_cornerRadius = radius;
    if (newShape)
        changeShape();
    Q_EMIT changed();
}

void SoftShadow::setBlur(int blur)
{
    if (m_blur == blur)
        return;
    m_blur = blur;
    changeShape();
    Q_EMIT changed();
}

void SoftShadow::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    changeShape();
    Q_EMIT changed();
}

void SoftShadow::changeShape()
{
    m_shapeChanged = true;
    update();
}

void SoftShadow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* SoftShadow::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<TexturedNode*>(oldNode);
    if (width() <= 0 || height() <= 0 || m_color.alpha() == 0) {
        delete node;
        m_shapeChanged = true;
        return nullptr;
    }
    if (!node) {
        node = new TexturedNode;
        for (int i = 0; i < 9; ++i)
            node->addImage(*window());
        // A new node has no texture yet, even if the shape is the same as before.
        m_shapeChanged = true;
    }
    if (m_shapeChanged) {
        m_shapeChanged = false;
        const ShadowNinePatch patch = shadowNinePatch(int(std::lround(m_cornerRadius)), m_blur, m_color);
        std::unique_ptr<QSGTexture> texture(window()->createTextureFromImage(patch.image));
        if (!texture) {
            delete node;
            // Set again so that the next update makes another attempt.
            m_shapeChanged = true;
            return nullptr;
        }
        m_border = patch.border;
        node->setTexture(std::move(texture));
    }

    const qreal border = m_border;
    const QRectF outer = boundingRect().adjusted(-m_blur, -m_blur, m_blur, m_blur);
    const std::array<qreal, 4> xs = stops(outer.x(), outer.width(), border);
    const std::array<qreal, 4> ys = stops(outer.y(), outer.height(), border);
    // The source's middle is one pixel wide: for a border of 23 the stops are 0, 23, 24 and 47.
    const std::array<qreal, 4> source = { 0, border, border + 1, 2 * border + 1 };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            QSGImageNode* image = node->image(row * 3 + column);
            image->setFiltering(QSGTexture::Linear);
            image->setRect(QRectF(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1])));
            image->setSourceRect(
                QRectF(QPointF(source[column], source[row]), QPointF(source[column + 1], source[row + 1])));
        }
    }
    return node;
}

} // namespace pixmoth::ui
