/*
 * Shapes a line of text with HarfBuzz and paints the resulting glyphs through Qt. A new text or
 * font goes through `relayout`, which shapes the line and the ellipsis again and updates the
 * implicit size; colour and elision only matter in `paint`, so their setters just ask for a
 * repaint. HarfBuzz and Qt work from the same raw font, which is what makes the glyph indexes of
 * one valid for the other.
 */
#include "ui/TabularText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <hb.h>
#include <memory>

namespace pixmoth::ui {

namespace {

// HarfBuzz reads the font's tables straight from Qt's copy of the font.
hb_blob_t* fontTable(hb_face_t*, hb_tag_t tag, void* userData)
{
    // `userData` is the QRawFont that `shape` hands over, which has to outlive the face because
    // tables are fetched on demand.
    const auto* font = static_cast<const QRawFont*>(userData);
    char name[4];
    hb_tag_to_string(tag, name);
    const QByteArray table = font->fontTable(name);
    // Null tells HarfBuzz that the font has no such table.
    if (table.isEmpty())
        return nullptr;
    // A heap QByteArray shares the table's bytes and holds them until HarfBuzz destroys the blob;
    // the local one ends with this call.
    auto* copy = new QByteArray(table);
    return hb_blob_create(copy->constData(), static_cast<unsigned>(copy->size()), HB_MEMORY_MODE_READONLY, copy,
        [](void* data) { delete static_cast<QByteArray*>(data); });
}

template<typename T, void (*destroy)(T*)> struct HbDeleter {
    void operator()(T* object) const { destroy(object); }
};
using Face = std::unique_ptr<hb_face_t, HbDeleter<hb_face_t, hb_face_destroy>>;
using Font = std::unique_ptr<hb_font_t, HbDeleter<hb_font_t, hb_font_destroy>>;
using Buffer = std::unique_ptr<hb_buffer_t, HbDeleter<hb_buffer_t, hb_buffer_destroy>>;

} // namespace

// Works in font units and converts to pixels at the end. An invalid font or empty text gives no
// glyphs and a width of 0.
TabularText::Line TabularText::shape(const QRawFont& raw, const QString& text)
{
    Line line;
    if (!raw.isValid() || text.isEmpty())
        return line;
    // Declared before the face, so it is destroyed after it; the face's callback points here.
    QRawFont copy(raw);
    const Face face(hb_face_create_for_tables(&fontTable, &copy, nullptr));
    const auto unitsPerEm = int(raw.unitsPerEm());
    hb_face_set_upem(face.get(), unsigned(unitsPerEm));
    const Font font(hb_font_create(face.get()));
    // One em of scale equals the font's units per em, so advances come back in font units. With
    // 1000 units at 13 pixels, `scale` below is 0.013 and an advance of 600 becomes 7.8 pixels.
    hb_font_set_scale(font.get(), unitsPerEm, unitsPerEm);
    const Buffer buffer(hb_buffer_create());
    hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const uint16_t*>(text.utf16()), int(text.size()), 0, -1);
    hb_buffer_guess_segment_properties(buffer.get());
    const hb_feature_t tabular{ HB_TAG('t', 'n', 'u', 'm'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END };
    hb_shape(font.get(), buffer.get(), &tabular, 1);

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
    const double scale = raw.pixelSize() / unitsPerEm;
    double x = 0;
    for (unsigned i = 0; i < count; ++i) {
        // After shaping, `codepoint` holds a glyph index, no longer a character.
        line.glyphs << infos[i].codepoint;
        // HarfBuzz's y axis points up and Qt's points down, hence the minus sign.
        line.positions << QPointF((x + positions[i].x_offset) * scale, -positions[i].y_offset * scale);
        x += positions[i].x_advance;
    }
    line.width = x * scale;
    return line;
}

TabularText::TabularText(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // Gives the item its ellipsis and a line's implicit height even before a text is set.
    relayout();
}

void TabularText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Laid out before the signal, so handlers already see the new implicit size.
    relayout();
    Q_EMIT textChanged();
}

void TabularText::setFont(const QFont& font)
{
    if (font == m_font)
        return;
    m_font = font;
    relayout();
    Q_EMIT fontChanged();
}

void TabularText::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void TabularText::setElideRight(bool elide)
{
    if (elide == m_elideRight)
        return;
    m_elideRight = elide;
    update();
    Q_EMIT elideRightChanged();
}

void TabularText::relayout()
{
    // The font engine Qt's own text would use, at the same (possibly fractional) pixel size.
    m_raw = QRawFont::fromFont(m_font);
    m_line = shape(m_raw, m_text);
    m_ellipsis = shape(m_raw, QStringLiteral("\u2026"));
    const QFontMetricsF metrics(m_font);
    // Rounded up because an item sized to its implicit width must hold the line: 41.3 cut to 41
    // would count as too wide in `paint` and be elided.
    setImplicitSize(std::ceil(m_line.width), std::ceil(metrics.height()));
    update();
    Q_EMIT layoutChanged();
}

void TabularText::paint(QPainter* painter)
{
    if (m_line.glyphs.isEmpty())
        return;
    // Elision works on a copy, since the item may grow again without a new layout and then needs
    // the full line.
    Line drawn = m_line;
    if (m_elideRight && drawn.width > width()) {
        // Drop glyphs from the end until the ellipsis fits after them.
        qsizetype kept = drawn.glyphs.size();
        while (kept > 0 && drawn.positions[kept - 1].x() + m_ellipsis.width > width())
            --kept;
        const double end = kept > 0 ? drawn.positions[kept - 1].x() : 0;
        drawn.glyphs.resize(kept);
        drawn.positions.resize(kept);
        const double start = kept < m_line.glyphs.size() ? m_line.positions[kept].x() : end;
        for (qsizetype i = 0; i < m_ellipsis.glyphs.size(); ++i) {
            drawn.glyphs << m_ellipsis.glyphs[i];
            drawn.positions << m_ellipsis.positions[i] + QPointF(start, 0);
        }
    }
    const QFontMetricsF metrics(m_font);
    // Centres the font's height in the item: with a height of 20, a font height of 16 and an
    // ascent of 12, the baseline lies at 2 + 12 = 14.
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    QGlyphRun run;
    run.setRawFont(m_raw);
    run.setGlyphIndexes(drawn.glyphs);
    QList<QPointF> positions;
    positions.reserve(drawn.positions.size());
    // Shaped positions are relative to the baseline, so it is added to each glyph.
    for (const QPointF& position : drawn.positions)
        positions << position + QPointF(0, baseline);
    run.setPositions(positions);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setPen(m_color);
    painter->drawGlyphRun(QPointF(0, 0), run);
}

} // namespace pixmoth::ui
