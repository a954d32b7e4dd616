#pragma once

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGNode>
#include <QSGTexture>
#include <memory>

namespace pixmoth::ui {

// A node whose image-node children all show one texture, which it owns: image nodes created by
// the window would not free a texture that a newer one replaces.
class TexturedNode final : public QSGNode {
public:
    // Shows `texture` in every image; the previous one is freed.
    void setTexture(std::unique_ptr<QSGTexture> texture)
    {
        for (QSGNode* child = firstChild(); child; child = child->nextSibling())
            static_cast<QSGImageNode*>(child)->setTexture(texture.get());
        m_texture = std::move(texture);
    }

    QSGImageNode* addImage(QQuickWindow& window)
    {
        QSGImageNode* image = window.createImageNode();
        if (m_texture)
            image->setTexture(m_texture.get());
        appendChildNode(image);
        return image;
    }

    QSGImageNode* image(int index) const { return static_cast<QSGImageNode*>(childAtIndex(index)); }

private:
    // Freed before the children, which only point to it.
    std::unique_ptr<QSGTexture> m_texture;
};

} // namespace pixmoth::ui
