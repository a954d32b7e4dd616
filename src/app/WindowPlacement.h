#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <memory>
#include <optional>

class QSettings;
class QWindow;

namespace pixmoth::app {

// Where a window saved at `saved` goes back to: there, when it lies wholly on one of the
// screens' available areas and is not below the minimum size; nowhere (the default place and
// size) otherwise, so that a window left on an unplugged monitor is not lost.
std::optional<QRect> restoredGeometry(QRect saved, const QList<QRect>& screens, QSize minimum);

// Keeps the window's size and position across runs, in the settings' "window/geometry".
class WindowPlacement : public QObject {
    Q_OBJECT

public:
    WindowPlacement(QWindow& window, std::unique_ptr<QSettings> settings);
    ~WindowPlacement() override;

    // Saves the last geometry the window had as a normal window; done when the application quits.
    void save();

private:
    void restore();
    void follow();

    QPointer<QWindow> m_window;
    std::unique_ptr<QSettings> m_settings;
    // A minimized, maximized or closed window would bring back a place the user did not choose.
    QRect m_lastWindowed;
};

} // namespace pixmoth::app
