#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace pixmoth::ui {

// The soft shadow of a rounded rectangle the size of this item, drawn `blur` pixels beyond its
// bounds. Made of image nodes, so every renderer draws it, including the software one where
// shader effects draw nothing; the blur is computed once per corner radius.
class SoftShadow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(int blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)

public:
    explicit SoftShadow(QQuickItem* parent = nullptr);

    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    int blur() const { return m_blur; }
    void setBlur(int blur);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

Q_SIGNALS:
    void changed();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    void changeShape();

    qreal m_cornerRadius = 0;
    int m_blur = 40;
    QColor m_color = QColor(0, 0, 0, 153);
    // Set when the nine-patch must be drawn again; read where the nodes are updated.
    bool m_shapeChanged = true;
    int m_border = 0;
};

} // namespace pixmoth::ui
