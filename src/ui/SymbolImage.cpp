#include "ui/SymbolImage.h"

#include <QDir>
#include <QHash>
#include <QPainter>
#include <QQuickWindow>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <map>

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

QString symbolIconName(const QString& symbol)
{
    return symbolNames().value(symbol, symbol);
}

QStringList knownSymbolNames()
{
    return symbolNames().keys();
}

QString symbolIconFile(const QString& iconName, int pixelSize)
{
    if (iconName.isEmpty())
        return {};
    const QStringList roots = QStandardPaths::locateAll(
        QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory);
    const QStringList fileNames{ iconName + QStringLiteral(".symbolic.png"), iconName + QStringLiteral(".png") };
    for (const QString& theme : { QStringLiteral("Adwaita"), QStringLiteral("hicolor") }) {
        // Size folders ("48x48") by their size, smallest first.
        std::map<int, QStringList> bySize;
        for (const QString& root : roots) {
            const QDir themeDir(root + u'/' + theme);
            for (const QString& sizeDir : themeDir.entryList({ QStringLiteral("*x*") }, QDir::Dirs)) {
                const int size = sizeDir.section(u'x', 0, 0).toInt();
                if (size > 0)
                    bySize[size].append(themeDir.filePath(sizeDir));
            }
        }
        auto first
            = std::find_if(bySize.begin(), bySize.end(), [&](const auto& entry) { return entry.first >= pixelSize; });
        // Prefer the fitting size, then larger ones, then the largest smaller ones.
        std::vector<const QStringList*> order;
        for (auto it = first; it != bySize.end(); ++it)
            order.push_back(&it->second);
        for (auto it = std::make_reverse_iterator(first); it != bySize.rend(); ++it)
            order.push_back(&it->second);
        for (const QStringList* dirs : order) {
            for (const QString& dir : *dirs) {
                for (const QString& context : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    for (const QString& fileName : fileNames) {
                        const QString path = dir + u'/' + context + u'/' + fileName;
                        if (QFile::exists(path))
                            return path;
                    }
                }
            }
        }
    }
    return {};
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
    setImplicitSize(std::ceil(size * symbolToFontRatio), std::ceil(size * symbolToFontRatio));
    Q_EMIT pointSizeChanged();
}

void SymbolImage::reload()
{
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int pixels = int(std::ceil(std::max(width(), height()) * ratio));
    if (pixels <= 0 || pixels == m_loadedSize) {
        update();
        return;
    }
    m_loadedSize = pixels;
    const QString file = symbolIconFile(symbolIconName(m_name), pixels);
    QImage image = file.isEmpty() ? QImage() : QImage(file);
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
    QSizeF drawn = QSizeF(m_tinted.size()).scaled(box, Qt::KeepAspectRatio);
    const QRectF target(QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_tinted);
}

} // namespace pixmoth::ui
