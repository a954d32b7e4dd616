/*
 * Computes how large a picture can be shown in an area, and recomputes it when either size
 * changes.
 */
#include "ui/LiveScreenGeometry.h"

#include <algorithm>

namespace pixmoth::ui {

LiveScreenFit fitLiveScreen(QSizeF frameSize, QSizeF area)
{
    LiveScreenFit fit;
    fit.picture = frameSize.width() == 0 && frameSize.height() == 0 ? placeholderPictureSize : frameSize;
    const double w = fit.picture.width();
    const double h = fit.picture.height();
    // A side of 0 would cause a division by zero below, so the scale and displayed size stay 0.
    if (w <= 0 || h <= 0)
        return fit;
    // A 1000 by 2000 frame in a 500 by 500 area gets scale 0.25 and shows as 250 by 500; its
    // aspect of 2 gives a corner radius of 32.5.
    fit.scale = std::max(0.0, std::min(area.width() / w, area.height() / h));
    fit.displayed = QSizeF(w * fit.scale, h * fit.scale);
    // Phones (tall screens) get rounder corners than tablets.
    const double aspect = std::max(w, h) / std::min(w, h);
    const double factor = aspect > 1.8 ? 0.13 : 0.045;
    fit.cornerRadius = std::min(fit.displayed.width(), fit.displayed.height()) * factor;
    return fit;
}

void LiveScreenGeometry::setFrameSize(QSizeF size)
{
    if (size == m_frameSize)
        return;
    m_frameSize = size;
    update();
}

void LiveScreenGeometry::setArea(QSizeF size)
{
    if (size == m_area)
        return;
    m_area = size;
    update();
}

void LiveScreenGeometry::update()
{
    // The fit is stored before the signal, so that bindings read the new values.
    m_fit = fitLiveScreen(m_frameSize, m_area);
    Q_EMIT changed();
}

} // namespace pixmoth::ui
