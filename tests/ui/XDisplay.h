#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace pixmoth::test {

// The X display the tests run on: windows found by title, real key presses and pointer clicks
// through xdotool, and pictures of windows through the test's own xcb connection.
class XDisplay {
public:
    // The first visible window whose title is exactly `title`.
    std::optional<quint64> findWindow(
        const QString& title, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    bool focus(quint64 window);
    bool pressKeys(const QString& keys);
    // Types text into the window that has the keyboard.
    bool type(const QString& text);
    bool resize(quint64 window, QSize size);
    bool click(quint64 window, int x, int y);
    // Presses the left button at `from`, moves in steps to `to` and lets go (window coordinates).
    bool drag(quint64 window, QPoint from, QPoint to);
    bool move(quint64 window, QPoint position);
    // Where the window is on the screen and how large.
    std::optional<QRect> geometry(quint64 window);
    // One property of the window as xprop prints it ("WM_CLASS(STRING) = ...").
    std::optional<QString> property(quint64 window, const QString& name);
    // The window that `window` is transient for (WM_TRANSIENT_FOR), where it names one.
    std::optional<quint64> transientFor(quint64 window);
    // In GTK's file chooser `window`: opens the location field (Ctrl+L), types the path into it
    // and chooses it with Return.
    bool chooseInFileChooser(quint64 window, const QString& path);
    // The minimum size the window asks the window manager for.
    std::optional<QSize> minimumSize(quint64 window);
    // What the screen shows of the window, raised above the others first.
    QImage grab(quint64 window);

    QString lastError() const { return m_lastError; }

private:
    std::optional<QString> run(const QString& program, const QStringList& arguments,
        std::chrono::milliseconds timeout = std::chrono::seconds(30));

    QString m_lastError;
};

// Saves a picture under $PIXMOTH_TEST_ARTIFACTS, when that is set.
void saveArtifact(const QImage& image, const QString& name);

// How close a pixel is to a colour, channel by channel.
bool near(QRgb pixel, QColor colour, int tolerance = 6);
// Pixels of a rectangle close to a colour.
int countNear(const QImage& image, const QRect& area, QColor colour, int tolerance = 12);

} // namespace pixmoth::test
