#include "ui/NativePicture.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <functional>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace pixmoth::ui {

// The child window the sink draws into. Nothing of Qt paints it; it passes all input through to
// the window beneath, and asks for the newest frame again whenever X shows more of it.
class PictureWindow final : public QWindow {
public:
    PictureWindow(QWindow* parent, std::function<void()> redraw)
        : QWindow(parent)
        , m_redraw(std::move(redraw))
    {
        setFlags(Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    }

protected:
    void exposeEvent(QExposeEvent*) override
    {
        if (isExposed())
            m_redraw();
    }
    void resizeEvent(QResizeEvent*) override { m_redraw(); }

private:
    std::function<void()> m_redraw;
};

namespace {

// Below this the picture counts as faded: a shaped window cannot be translucent.
constexpr qreal opaque = 0.999;
// Three periods at 60 fps, one and a half at 30: how long the scene takes to draw a new frame.
constexpr std::chrono::milliseconds handBack{ 50 };

qreal effectiveOpacity(const QQuickItem* item)
{
    qreal opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

bool seen(const QQuickItem* item)
{
    return item && item->isVisible() && effectiveOpacity(item) > 0;
}

// The items Qt Quick Controls puts open popups in, and their dimming, above the whole scene.
const QQuickItem* popupLayer(const QQuickWindow& window)
{
    for (const QQuickItem* child : window.contentItem()->childItems())
        if (qstrcmp(child->metaObject()->className(), "QQuickOverlay") == 0)
            return child;
    return nullptr;
}

} // namespace

NativePicture::NativePicture(QQuickItem* parent)
    : QQuickItem(parent)
{
}

NativePicture::~NativePicture()
{
    // Nothing to tell any more.
    m_active = false;
    detach();
}

void NativePicture::setSession(capture::CaptureSession* session)
{
    if (m_session == session)
        return;
    detach();
    m_session = session;
    follow();
    Q_EMIT sessionChanged();
}

void NativePicture::setSinkFactory(const QString& factory)
{
    if (m_sinkFactory == factory)
        return;
    detach();
    m_sinkFactory = factory;
    follow();
    Q_EMIT sinkFactoryChanged();
}

void NativePicture::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(m_cornerRadius, radius))
        return;
    m_cornerRadius = radius;
    follow();
    Q_EMIT cornerRadiusChanged();
}

void NativePicture::setBorderWidth(qreal width)
{
    if (qFuzzyCompare(m_borderWidth, width))
        return;
    m_borderWidth = width;
    follow();
    Q_EMIT borderWidthChanged();
}

QQmlListProperty<QQuickItem> NativePicture::coveredBy()
{
    using List = QQmlListProperty<QQuickItem>;
    return List(
        this, &m_coveredBy,
        [](List* list, QQuickItem* item) { static_cast<QList<QPointer<QQuickItem>>*>(list->data)->append(item); },
        [](List* list) { return static_cast<QList<QPointer<QQuickItem>>*>(list->data)->size(); },
        [](List* list, qsizetype index) -> QQuickItem* {
            return static_cast<QList<QPointer<QQuickItem>>*>(list->data)->at(index);
        },
        [](List* list) { static_cast<QList<QPointer<QQuickItem>>*>(list->data)->clear(); });
}

quintptr NativePicture::windowId() const
{
    return m_picture ? quintptr(m_picture->winId()) : 0;
}

void NativePicture::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange)
        setWindow(data.window);
    else if (change == ItemVisibleHasChanged || change == ItemOpacityHasChanged)
        follow();
}

void NativePicture::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    follow();
}

void NativePicture::setWindow(QQuickWindow* window)
{
    if (m_window == window)
        return;
    detach();
    QObject::disconnect(m_frameConnection);
    QObject::disconnect(m_visibilityConnection);
    m_window = window;
    if (m_window) {
        // Whatever moves the picture, fades it or opens a popup over it changes the scene, which
        // the window then draws: each such frame places the picture window again first.
        m_frameConnection = connect(m_window, &QQuickWindow::afterAnimating, this, &NativePicture::follow);
        m_visibilityConnection = connect(m_window, &QWindow::visibilityChanged, this, &NativePicture::follow);
    }
    follow();
}

bool NativePicture::wouldBeSeenWhole(QRectF sceneRect) const
{
    return m_window && m_window->isExposed() && m_window->visibility() != QWindow::Minimized && isVisible()
        && !sceneRect.isEmpty() && effectiveOpacity(this) >= opaque && !overlapped(sceneRect);
}

bool NativePicture::overlapped(QRectF sceneRect) const
{
    const auto over = [&](const QQuickItem* item) {
        return seen(item) && item->mapRectToScene(item->boundingRect()).intersects(sceneRect);
    };
    for (const QPointer<QQuickItem>& item : m_coveredBy)
        if (over(item))
            return true;
    if (const QQuickItem* layer = popupLayer(*m_window))
        for (const QQuickItem* popup : layer->childItems())
            if (over(popup))
                return true;
    return false;
}

void NativePicture::follow()
{
    if (m_sinkFactory.isEmpty() || !m_session || !m_window) {
        detach();
        return;
    }
    const QRect sceneRect = mapRectToScene(boundingRect()).toRect();
    const bool active = wouldBeSeenWhole(sceneRect);
    if (active && !m_attached)
        attach();
    if (m_attached) {
        const qreal ratio = m_window->effectiveDevicePixelRatio();
        const QSize pixels = (QSizeF(sceneRect.size()) * ratio).toSize();
        const bool sceneShows = isVisible() && m_window->isExposed() && m_window->visibility() != QWindow::Minimized;
        if (active) {
            m_handBack.stop();
            if (m_picture->geometry() != sceneRect)
                m_picture->setGeometry(sceneRect);
            applyShape(pixels);
            m_session->setPreviewWindowTarget(quintptr(m_picture->winId()), pixels, true);
            m_picture->setVisible(true);
        } else if (m_picture->isVisible() && sceneShows) {
            // The scene's first new frame takes a period or two; until then the picture stays
            // live here rather than the scene showing the frame it drew last, long ago.
            if (!m_handBack.isPending())
                m_handBack.start(handBack, [this] { stepAside(); });
        } else {
            stepAside();
        }
    }
    const bool nowActive = active && m_attached;
    if (nowActive == m_active)
        return;
    m_active = nowActive;
    Q_EMIT activeChanged();
}

void NativePicture::stepAside()
{
    m_handBack.stop();
    if (!m_attached)
        return;
    m_session->setPreviewWindowTarget(quintptr(m_picture->winId()), m_shapedSize, false);
    m_picture->setVisible(false);
}

void NativePicture::attach()
{
    if (m_attached || !m_session || !m_window)
        return;
    if (!m_picture) {
        m_picture = std::make_unique<PictureWindow>(m_window, [this] {
            if (m_attached && m_session)
                m_session->exposePreviewWindow(quintptr(m_picture->winId()));
        });
        m_picture->create();
    }
    m_attached = m_session->attachPreviewWindow(quintptr(m_picture->winId()), m_sinkFactory.toLatin1());
    if (!m_attached) {
        // Drawn by the scene from now on: this sink cannot draw here.
        m_sinkFactory.clear();
        Q_EMIT sinkFactoryChanged();
    }
}

void NativePicture::detach()
{
    m_handBack.stop();
    if (m_attached && m_session)
        m_session->detachPreviewWindow(quintptr(m_picture->winId()));
    m_attached = false;
    // After the session let go: a window destroyed under the sink's drawing is an X error.
    m_picture.reset();
    m_shapedSize = QSize();
    if (m_active) {
        m_active = false;
        Q_EMIT activeChanged();
    }
}

std::vector<QRect> NativePicture::shapeRows(QSize size, qreal radius, qreal inset)
{
    std::vector<QRect> rows;
    // As Qt Quick's Rectangle: a radius beyond half the shorter side is cut to it.
    const qreal r = std::min(
        { std::max<qreal>(0, radius - inset), (size.width() - 2 * inset) / 2, (size.height() - 2 * inset) / 2 });
    const qreal top = inset;
    const qreal bottom = size.height() - inset;
    const auto spanAt = [&](qreal centreY) {
        qreal dy = 0;
        if (centreY < top + r)
            dy = top + r - centreY;
        else if (centreY > bottom - r)
            dy = centreY - (bottom - r);
        const qreal indent = inset + r - std::sqrt(std::max<qreal>(0, r * r - dy * dy));
        const int left = int(std::ceil(indent - 0.5));
        const int right = int(std::floor(size.width() - indent - 0.5));
        return std::pair{ left, right };
    };
    for (int y = int(std::ceil(top - 0.5)); y + 0.5 <= bottom; ++y) {
        const auto [left, right] = spanAt(y + 0.5);
        if (right < left)
            continue;
        if (!rows.empty() && rows.back().left() == left && rows.back().right() == right
            && rows.back().bottom() == y - 1)
            rows.back().setBottom(y);
        else
            rows.emplace_back(QPoint(left, y), QPoint(right, y));
    }
    return rows;
}

void NativePicture::applyShape(QSize pixels)
{
    const qreal ratio = m_window->effectiveDevicePixelRatio();
    const qreal radius = m_cornerRadius * ratio;
    const qreal inset = m_borderWidth * ratio;
    if (pixels == m_shapedSize && qFuzzyCompare(radius + 1, m_shapedRadius + 1)
        && qFuzzyCompare(inset + 1, m_shapedInset + 1))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& row : shapeRows(pixels, radius, inset))
        rectangles.push_back({ qint16(row.x()), qint16(row.y()), quint16(row.width()), quint16(row.height()) });
    xcb_shape_rectangles(x11->connection(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED,
        xcb_window_t(m_picture->winId()), 0, 0, uint32_t(rectangles.size()), rectangles.data());
    xcb_flush(x11->connection());
    m_shapedSize = pixels;
    m_shapedRadius = radius;
    m_shapedInset = inset;
}

} // namespace pixmoth::ui
