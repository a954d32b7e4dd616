#pragma once

#include "capture/CaptureLayer.h"
#include "core/DelayedJob.h"

#include <QPointer>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QRect>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <vector>

namespace pixmoth::ui {

class PictureWindow;

// Lets the capture session's video sink draw the live picture in a native child window over
// this item, so frames never pass through Qt Quick: the window is placed on the item's rectangle
// (device pixels), shaped to its rounded corners inside a border the scene draws beneath, and
// mapped only while the picture would be seen whole. Qt Quick draws everything in one surface
// below child windows, so while a popup, or an item named in `coveredBy`, overlaps the picture,
// or the picture is faded, the window steps aside (`active` false) and the scene draws the
// picture again. With no sink named, no session, or one that cannot draw into windows it never
// becomes active. Main thread.
class NativePicture : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pixmoth::capture::CaptureSession* session READ session WRITE setSession NOTIFY sessionChanged)
    // The GStreamer video sink that draws into the window ("ximagesink"); empty: the scene draws.
    Q_PROPERTY(QString sinkFactory READ sinkFactory WRITE setSinkFactory NOTIFY sinkFactoryChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    // The width of the border the scene draws along the inside of the item's edge; the window
    // leaves it uncovered.
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY borderWidthChanged)
    Q_PROPERTY(QQmlListProperty<QQuickItem> coveredBy READ coveredBy)
    // Whether the window shows the picture now.
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)

public:
    explicit NativePicture(QQuickItem* parent = nullptr);
    ~NativePicture() override;

    capture::CaptureSession* session() const { return m_session; }
    void setSession(capture::CaptureSession* session);
    QString sinkFactory() const { return m_sinkFactory; }
    void setSinkFactory(const QString& factory);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);
    QQmlListProperty<QQuickItem> coveredBy();
    bool isActive() const { return m_active; }

    // The window's native id, 0 while there is none (for tests reading the screen).
    Q_INVOKABLE quintptr windowId() const;

    // Rows of the rounded rectangle `size` (device pixels) inset by `inset` on every side with
    // corners of `radius` less the inset: each pixel whose centre lies inside, as one rectangle per
    // row of a corner and one for the straight middle.
    static std::vector<QRect> shapeRows(QSize size, qreal radius, qreal inset);

Q_SIGNALS:
    void sessionChanged();
    void sinkFactoryChanged();
    void cornerRadiusChanged();
    void borderWidthChanged();
    void activeChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void setWindow(QQuickWindow* window);
    // Places, shapes and shows or hides the window as the scene is now.
    void follow();
    bool wouldBeSeenWhole(QRectF sceneRect) const;
    bool overlapped(QRectF sceneRect) const;
    void attach();
    void detach();
    // Unmaps the window and stops its frames.
    void stepAside();
    void applyShape(QSize pixels);

    QPointer<capture::CaptureSession> m_session;
    QString m_sinkFactory;
    qreal m_cornerRadius = 0;
    qreal m_borderWidth = 0;
    QList<QPointer<QQuickItem>> m_coveredBy;
    bool m_active = false;

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frameConnection;
    QMetaObject::Connection m_visibilityConnection;
    std::unique_ptr<PictureWindow> m_picture;
    // Whether the session draws into m_picture.
    bool m_attached = false;
    QSize m_shapedSize;
    core::DelayedJob m_handBack;
    qreal m_shapedRadius = -1;
    qreal m_shapedInset = -1;
};

} // namespace pixmoth::ui
