/*
 * Draws a named symbol from the icon theme in one colour. The name is mapped to a theme icon,
 * loaded at the item's size in device pixels, tinted and kept in m_tinted; paint only scales and
 * centres that image. m_loadedSize remembers the size of the last load, so reload skips the theme
 * until the size changes or a setter puts it back to 0. The point size sets just the implicit
 * size, and changes of width and height lead from there to reload.
 */
#include "ui/SymbolImage.h"

#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QQuickWindow>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

namespace pixmoth::ui {

namespace {

// A symbol drawn at a font size is a little taller than the size.
constexpr double symbolToFontRatio = 1.2;

const QHash<QString, QString>& symbolNames()
{
    static const QHash<QString, QString> names{
        { QStringLiteral("iphone.gen3"), QStringLiteral("phone-symbolic") },
        { QStringLiteral("aspectratio"), QStringLiteral("zoom-fit-best-symbolic") },
        { QStringLiteral("speedometer"), QStringLiteral("power-profile-performance-symbolic") },
        { QStringLiteral("magnifyingglass"), QStringLiteral("system-search-symbolic") },
        { QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-default-symbolic") },
        { QStringLiteral("link"), QStringLiteral("insert-link-symbolic") },
        { QStringLiteral("arrow.up.right"), QStringLiteral("send-to-symbolic") },
        { QStringLiteral("folder"), QStringLiteral("folder-symbolic") },
        { QStringLiteral("ellipsis.circle"), QStringLiteral("view-more-horizontal-symbolic") },
    };
    return names;
}

} // namespace

// A name that is not in the table is returned as it is, so theme icon names can be passed
// directly.
QString symbolIconName(const QString& symbol)
{
    return symbolNames().value(symbol, symbol);
}

QStringList knownSymbolNames()
{
    return symbolNames().keys();
}

// The theme name, fallback and search paths set here are global to the application, so other icons
// are affected too.
QImage symbolIconImage(const QString& iconName, int pixelSize)
{
    if (iconName.isEmpty() || pixelSize <= 0)
        return {};
    // Symbolic names are Adwaita's; other themes often leave them out, and without a desktop
    // there is no theme at all.
    const QString adwaita = QStringLiteral("Adwaita");
    if (QIcon::fallbackThemeName() != adwaita)
        QIcon::setFallbackThemeName(adwaita);
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(adwaita);
    // Platforms without a desktop theme (offscreen) search only the resources.
    QStringList searchPaths = QIcon::themeSearchPaths();
    const QStringList dataDirs = QStandardPaths::locateAll(
        QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory);
    bool added = false;
    for (const QString& dir : dataDirs) {
        if (!searchPaths.contains(dir)) {
            // Appended, so directories already in the list keep their place before it.
            searchPaths << dir;
            added = true;
        }
    }
    if (added)
        QIcon::setThemeSearchPaths(searchPaths);
    const QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull())
        return {};
    const QSize size(pixelSize, pixelSize);
    // A scalable icon is drawn at the size asked for; fixed sizes are scaled to it.
    QImage image = icon.pixmap(size, 1.0).toImage();
    if (!image.isNull() && image.size() != size)
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

SymbolImage::SymbolImage(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setImplicitSize(std::ceil(m_pointSize * symbolToFontRatio), std::ceil(m_pointSize * symbolToFontRatio));
    connect(this, &QQuickItem::widthChanged, this, &SymbolImage::reload);
    connect(this, &QQuickItem::heightChanged, this, &SymbolImage::reload);
}

void SymbolImage::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    // Without this, reload would return early at an unchanged size and keep the old picture.
    m_loadedSize = 0;
    Q_EMIT nameChanged();
    reload();
}

void SymbolImage::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_loadedSize = 0;
    Q_EMIT colorChanged();
    reload();
}

void SymbolImage::setPointSize(double size)
{
    if (qFuzzyCompare(size, m_pointSize))
        return;
    m_pointSize = size;
    // 13 points give 15.6, rounded up to 16. An item without a size of its own takes this as its
    // width and height, and their signals call reload; with an explicit size the picture stays as
    // it is.
    setImplicitSize(std::ceil(size * symbolToFontRatio), std::ceil(size * symbolToFontRatio));
    Q_EMIT pointSizeChanged();
}

void SymbolImage::reload()
{
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The icon is requested as a square, so the longer side counts: 20 × 16 at a ratio of 1.5
    // loads 30 pixels.
    const int pixels = int(std::ceil(std::max(width(), height()) * ratio));
    if (pixels <= 0 || pixels == m_loadedSize) {
        update();
        return;
    }
    // Stored whether or not the icon turns up, so a missing one is not searched for again at the
    // same size.
    m_loadedSize = pixels;
    QImage image = symbolIconImage(symbolIconName(m_name), pixels);
    const bool found = !image.isNull();
    if (found) {
        // Symbolic icons are one-colour masks: keep their alpha, take our colour.
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&image);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(image.rect(), m_color);
    }
    m_tinted = image;
    if (found != m_found) {
        m_found = found;
        Q_EMIT foundChanged();
    }
    update();
}

void SymbolImage::paint(QPainter* painter)
{
    if (m_tinted.isNull())
        return;
    const QSizeF box = size();
    // In a box of 20 × 16 a square image becomes 16 × 16, starting 2 from the left.
    QSizeF drawn = QSizeF(m_tinted.size()).scaled(box, Qt::KeepAspectRatio);
    const QRectF target(QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_tinted);
}

} // namespace pixmoth::ui
