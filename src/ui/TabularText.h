#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QQuickPaintedItem>
#include <QRawFont>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pixmoth::ui {

// One line of text whose digits all take the same width, in the interface font's own tabular
// figures (the OpenType feature "tnum"), so that a running time or a growing size keeps its place
// without borrowing another typeface. Shaped with HarfBuzz, since Qt's text items cannot ask a
// font for a feature.
class TabularText : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // Ends the line with "…" when it is wider than the item.
    Q_PROPERTY(bool elideRight READ elidesRight WRITE setElideRight NOTIFY elideRightChanged)
    // The family the glyphs come from, for tests and the curious.
    Q_PROPERTY(QString drawnFamily READ drawnFamily NOTIFY layoutChanged)

public:
    explicit TabularText(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool elidesRight() const { return m_elideRight; }
    void setElideRight(bool elide);
    QString drawnFamily() const { return m_raw.familyName(); }

    // The shaped line: glyphs of `font` with their pen positions from the start of the line, and
    // its width. Pure function of its arguments.
    struct Line {
        QList<quint32> glyphs;
        QList<QPointF> positions;
        double width = 0;
    };
    static Line shape(const QRawFont& font, const QString& text);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void textChanged();
    void fontChanged();
    void colorChanged();
    void elideRightChanged();
    void layoutChanged();

private:
    void relayout();

    QString m_text;
    QFont m_font;
    QColor m_color = Qt::white;
    bool m_elideRight = false;
    QRawFont m_raw;
    Line m_line;
    Line m_ellipsis;
};

} // namespace pixmoth::ui
