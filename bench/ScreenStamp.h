#pragma once

// Reading a stamped synthetic picture (FrameStamp) back from the X screen: where the grid lies,
// the picture's shown width, and the grid's value, read through shared memory in a fraction of
// a millisecond.

#include <QRect>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace bench {

// Where the stamp lies on the screen.
struct StampOnScreen {
    double left = 0;
    double top = 0;
    double block = 0;

    int sampleX(int column) const;
    int sampleY(int row) const;
};

// A screen picture, 0x00RRGGBB per pixel.
struct ScreenPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    bool bright(int x, int y) const { return ((at(x, y) >> 8) & 0xff) >= 128; }
    // Near the window's background or darker (the shadow, the screen around a window).
    bool dark(int x, int y) const;
};

// The topmost grid on the picture whose value is a time of the last two seconds.
std::optional<StampOnScreen> locateStamp(const ScreenPicture& picture);
// The picture's width on the screen, from its straight edges at the grid's last row; 0 when they
// cannot be found.
int shownWidth(const ScreenPicture& picture, const StampOnScreen& stamp);

// The X display of $DISPLAY; the bench fails when there is none, or it is not 24-bit RGB.
class ScreenReader {
public:
    ScreenReader();
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    int width() const;
    int height() const;
    ScreenPicture grab(int x, int y, int w, int h);
    // The mapped top-level window that process `pid` says it owns; 0 when there is none.
    unsigned long windowOf(qint64 pid);
    // Where the window lies on the screen; empty when it is gone.
    QRect geometry(unsigned long window);
    // Moves the window to the screen's top left at `w` by `h`; false when it did not take that size.
    bool place(unsigned long window, int w, int h);
    // The grid's value at `stamp`, or nothing when its sync row is not there.
    std::optional<std::uint32_t> readStamp(const StampOnScreen& stamp);
    // Grabs the top left `w` by `h` until a stamp shows there, for up to 30 s while `alive`.
    std::optional<StampOnScreen> waitForStamp(int w, int h, const std::function<bool()>& alive);

private:
    struct Connection;
    std::unique_ptr<Connection> m_x;
};

// A stamped synthetic 1170x2532@60 source ! videoscale ! video/x-raw,width=W,height=H !
// videoconvert ! ximagesink, until SIGTERM: the plain video sink the benches measure against.
int runStampedPlainSink(int width, int height);

} // namespace bench
