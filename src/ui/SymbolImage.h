#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace pixmoth::ui {

// The desktop icon-theme name that stands for a system symbol name ("magnifyingglass" becomes
// "system-search-symbolic"); other names are taken as icon-theme names already.
QString symbolIconName(const QString& symbol);
// The system symbol names the views use.
QStringList knownSymbolNames();

// A themed icon from the desktop's icon theme (Adwaita where that theme lacks it), drawn at
// pixelSize from its scalable version where there is one; null when no theme has it.
QImage symbolIconImage(const QString& iconName, int pixelSize);

// A system symbol drawn in one colour, aspect-fit in its rectangle. pointSize sets the implicit
// size the way a symbol follows a font size.
class SymbolImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double pointSize READ pointSize WRITE setPointSize NOTIFY pointSizeChanged)
    Q_PROPERTY(bool found READ found NOTIFY foundChanged)

public:
    explicit SymbolImage(QQuickItem* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double pointSize() const { return m_pointSize; }
    void setPointSize(double size);
    bool found() const { return m_found; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void nameChanged();
    void colorChanged();
    void pointSizeChanged();
    void foundChanged();

private:
    void reload();

    QString m_name;
    QColor m_color = Qt::white;
    double m_pointSize = 13;
    bool m_found = false;
    QImage m_tinted;
    int m_loadedSize = 0;
};

} // namespace pixmoth::ui
