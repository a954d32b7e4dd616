#pragma once

#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace pixmoth::ui {

// How the live picture sits in the space offered to it.
struct LiveScreenFit {
    QSizeF picture; // the frame size, or the portrait placeholder while it is unknown
    double scale = 0; // as large as fits, aspect ratio kept
    QSizeF displayed;
    double cornerRadius = 0;
};

// The portrait placeholder used while the frame size is 0 by 0.
inline constexpr QSizeF placeholderPictureSize{ 9, 19.5 };

LiveScreenFit fitLiveScreen(QSizeF frameSize, QSizeF area);

// The same fit for QML: set frameSize and area, read the rest.
class LiveScreenGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QSizeF frameSize READ frameSize WRITE setFrameSize NOTIFY changed)
    Q_PROPERTY(QSizeF area READ area WRITE setArea NOTIFY changed)
    Q_PROPERTY(QSizeF pictureSize READ pictureSize NOTIFY changed)
    Q_PROPERTY(double scale READ scale NOTIFY changed)
    Q_PROPERTY(double displayedWidth READ displayedWidth NOTIFY changed)
    Q_PROPERTY(double displayedHeight READ displayedHeight NOTIFY changed)
    Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY changed)

public:
    using QObject::QObject;

    QSizeF frameSize() const { return m_frameSize; }
    void setFrameSize(QSizeF size);
    QSizeF area() const { return m_area; }
    void setArea(QSizeF size);

    QSizeF pictureSize() const { return m_fit.picture; }
    double scale() const { return m_fit.scale; }
    double displayedWidth() const { return m_fit.displayed.width(); }
    double displayedHeight() const { return m_fit.displayed.height(); }
    double cornerRadius() const { return m_fit.cornerRadius; }

Q_SIGNALS:
    void changed();

private:
    void update();

    QSizeF m_frameSize{ 0, 0 };
    QSizeF m_area{ 0, 0 };
    LiveScreenFit m_fit = fitLiveScreen(m_frameSize, m_area);
};

} // namespace pixmoth::ui
