/*
 * Finds a stamped picture's grid of bright and dark blocks on an X screen, reads the time coded in
 * it, measures how wide the picture is shown, and runs a plain GStreamer sink that shows such a
 * picture. Locating searches a whole grabbed picture; the position it returns then serves for
 * readStamp(), which fetches only the area between the grid's outer sample points, as long as the
 * picture does not move or change size. ScreenReader hands its X work to Connection, which owns
 * the display and a shared memory image that is kept from one read to the next.
 */
#include "ScreenStamp.h"

#include "BenchSupport.h"
#include "capture/synthetic/FrameStamp.h"
#include "capture/synthetic/SyntheticFrameSource.h"

#include <QElapsedTimer>
#include <QString>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <glib-unix.h>
#include <gst/gst.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>

namespace bench {

using pixmoth::capture::synthetic::FrameStamp;

int StampOnScreen::sampleX(int column) const
{
    // The pixel nearest the block's centre, farthest from edges blurred by scaling. With left 10
    // and block 5, column 0 covers pixels 10 to 14 and gives 10 + 2.5 - 0.5 = 12.
    return int(std::lround(left + (column + 0.5) * block - 0.5));
}

int StampOnScreen::sampleY(int row) const
{
    return int(std::lround(top + (row + 0.5) * block - 0.5));
}

bool ScreenPicture::dark(int x, int y) const
{
    const std::uint32_t p = at(x, y);
    // All three channels count here, while bright() looks at green alone, so a pixel can be
    // neither: pure blue is not bright, yet not dark either.
    return ((p >> 16) & 0xff) <= 12 && ((p >> 8) & 0xff) <= 12 && (p & 0xff) <= 12;
}

// Finds the sync row: on one screen row, runs bright, dark, bright, dark, bright, dark, bright of
// about the same length; the topmost such row is the grid's top.
std::optional<StampOnScreen> locateStamp(const ScreenPicture& picture)
{
    for (int y = 0; y < picture.height; ++y) {
        // Run i covers starts[i] up to starts[i + 1], and kinds[i] tells whether it is bright.
        // Neighbouring runs always differ in kind, so testing the first of a group settles the
        // others.
        std::vector<int> starts;
        std::vector<bool> kinds;
        for (int x = 0; x < picture.width; ++x) {
            const bool bright = picture.bright(x, y);
            if (starts.empty() || kinds.back() != bright) {
                starts.push_back(x);
                kinds.push_back(bright);
            }
        }
        // Closes the last run at the picture's edge, so that every run's length is a difference of
        // two entries. `starts` is then one longer than `kinds`.
        starts.push_back(picture.width);
        for (std::size_t i = 0; i + 8 < starts.size(); ++i) {
            if (!kinds[i])
                continue;
            // Averaged over six runs, which gives a fraction of a pixel: starts at 100 and 150
            // make a block of 8.33, as scaled blocks are a mix of 8 and 9 pixels wide.
            const double block = double(starts[i + 6] - starts[i]) / 6;
            // The tolerance of 1.5 pixels below says little about smaller blocks: at 2 pixels it
            // would accept runs of 1 to 3.
            if (block < 4)
                continue;
            bool regular = true;
            for (std::size_t k = 0; k < 7 && regular; ++k)
                regular = std::abs(double(starts[i + k + 1] - starts[i + k]) - block) <= 1.5;
            // The last black block runs into the dark picture around it.
            regular = regular && double(starts[i + 8] - starts[i + 7]) >= block - 1.5;
            if (!regular)
                continue;
            StampOnScreen stamp{ double(starts[i]), double(y), block };
            // at() does not check its range, so the farthest samples must lie inside the picture
            // before any block is read.
            if (stamp.sampleY(FrameStamp::rows - 1) >= picture.height
                || stamp.sampleX(FrameStamp::columns - 1) >= picture.width)
                continue;
            // The whole grid must read as a stamp of the last two seconds, not only one row.
            FrameStamp::Blocks blocks{};
            for (int row = 0; row < FrameStamp::rows; ++row)
                for (int column = 0; column < FrameStamp::columns; ++column)
                    blocks[std::size_t(row * FrameStamp::columns + column)]
                        = picture.bright(stamp.sampleX(column), stamp.sampleY(row));
            const std::optional<std::uint32_t> value = FrameStamp::decode(blocks);
            // The subtraction is modulo 2^32, so it holds when the microsecond clock wraps: a
            // stamp of 0xFFFFFFF0 read at 0x10 is 32 old. A value ahead of the clock becomes a
            // huge age and is rejected, as is a picture frozen for over two seconds.
            if (value && std::uint32_t(FrameStamp::now() - *value) < 2000000u)
                return stamp;
        }
    }
    return std::nullopt;
}

int shownWidth(const ScreenPicture& picture, const StampOnScreen& stamp)
{
    const int y = stamp.sampleY(FrameStamp::rows - 1);
    // From just outside the grid, whose black blocks are as dark as the screen around.
    int left = int(stamp.left) - 2;
    // Stops on the last column that is not dark. A grid within two pixels of the left border
    // starts at 0 or below, so no pixel is read and the result is 0.
    while (left > 0 && !picture.dark(left - 1, y))
        --left;
    int right = int(std::ceil(stamp.left + FrameStamp::columns * stamp.block)) + 2;
    // Stops on the first dark column, one past the picture, so the difference is the width: left
    // 40 and right 302 give 262.
    while (right < picture.width && !picture.dark(right, y))
        ++right;
    // A walk that reached the border never saw the picture's edge, so its width is unknown.
    return left > 0 && right < picture.width ? right - left : 0;
}

// Holds the X types back from the header and owns the display and the shared segment. The code
// after each fail() counts on it not returning.
struct ScreenReader::Connection {
    Connection()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            fail(QStringLiteral("no X display (run under xvfb-run)"));
        m_root = DefaultRootWindow(m_display);
        const Visual* visual = DefaultVisual(m_display, DefaultScreen(m_display));
        // copy() and readStamp() take the colours from fixed bit positions, which only this layout
        // gives.
        if (DefaultDepth(m_display, DefaultScreen(m_display)) != 24 || visual->red_mask != 0xff0000
            || visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
            fail(QStringLiteral("the X screen must be 24-bit RGB (-screen 0 3840x2160x24)"));
        if (!XShmQueryExtension(m_display))
            fail(QStringLiteral("the X server has no MIT-SHM extension"));
    }
    ~Connection()
    {
        // Must come first: detaching from the server still needs the open display.
        releaseShm();
        XCloseDisplay(m_display);
    }

    int width() const { return DisplayWidth(m_display, DefaultScreen(m_display)); }
    int height() const { return DisplayHeight(m_display, DefaultScreen(m_display)); }

    ScreenPicture grab(int x, int y, int w, int h)
    {
        ScreenPicture picture;
        XImage* image = XGetImage(m_display, m_root, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        // The empty picture has no rows, so locateStamp() finds nothing in it and a polling caller
        // just tries again.
        if (!image)
            return picture;
        copy(image, picture);
        XDestroyImage(image);
        return picture;
    }

    // The top-level window the process `pid` says it owns, once it is mapped.
    Window windowOf(qint64 pid)
    {
        // Only the root's direct children are searched, which is where top-level windows sit when
        // no window manager puts them into frames.
        const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(m_display, m_root, &rootReturn, &parent, &children, &count))
            return found;
        for (unsigned i = 0; i < count && found == 0; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            // Xlib returns format 32 items as unsigned longs, even where those have 64 bits, hence
            // the cast. Data can come back for a property that fails the test, so it is freed
            // outside the condition.
            if (XGetWindowProperty(
                    m_display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data)
                    == Success
                && data && items == 1 && format == 32 && qint64(*reinterpret_cast<unsigned long*>(data)) == pid) {
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable)
                    found = children[i];
            }
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
        return found;
    }

    // Moves the window to the screen's top left at `w` by `h`; false when it did not take that size.
    bool place(Window window, int w, int h)
    {
        XMoveResizeWindow(m_display, window, 0, 0, unsigned(w), unsigned(h));
        // The request is only a wish that the window may answer later or differently, so the size
        // is polled for up to 5 seconds. The position is not compared.
        XSync(m_display, False);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(m_display, window, &attributes) && attributes.width == w && attributes.height == h)
                return true;
            settle(50);
        }
        return false;
    }

    // Reads the stamp's blocks at `stamp`; the value, or nothing when the sync row is not there.
    std::optional<std::uint32_t> readStamp(const StampOnScreen& stamp)
    {
        // The image spans the first to the last sample, not the whole grid. Both ends are
        // included, hence the + 1: samples at 104 and 160 need 57 pixels.
        const int x0 = stamp.sampleX(0);
        const int y0 = stamp.sampleY(0);
        const int w = stamp.sampleX(FrameStamp::columns - 1) - x0 + 1;
        const int h = stamp.sampleY(FrameStamp::rows - 1) - y0 + 1;
        // The segment depends on the size alone; a stamp that moved but kept its size reuses it,
        // since the origin goes with each request.
        if (!m_shmImage || m_shmWidth != w || m_shmHeight != h)
            attachShm(w, h);
        if (!XShmGetImage(m_display, m_root, m_shmImage, x0, y0, AllPlanes))
            return std::nullopt;
        FrameStamp::Blocks blocks{};
        for (int row = 0; row < FrameStamp::rows; ++row)
            for (int column = 0; column < FrameStamp::columns; ++column) {
                // The image starts at the first sample, so screen positions are shifted by it. The
                // threshold below must match bright(), or a grid could be located but not read.
                const auto pixel
                    = std::uint32_t(XGetPixel(m_shmImage, stamp.sampleX(column) - x0, stamp.sampleY(row) - y0));
                blocks[std::size_t(row * FrameStamp::columns + column)] = ((pixel >> 8) & 0xff) >= 128;
            }
        return FrameStamp::decode(blocks);
    }

    static void copy(XImage* image, ScreenPicture& picture)
    {
        picture.width = image->width;
        picture.height = image->height;
        // XGetPixel() deals with row padding and byte order; the mask drops the unused top byte.
        picture.pixels.resize(std::size_t(image->width) * std::size_t(image->height));
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                picture.pixels[std::size_t(y) * std::size_t(image->width) + std::size_t(x)]
                    = std::uint32_t(XGetPixel(image, x, y)) & 0xffffff;
    }

    void attachShm(int w, int h)
    {
        // The old segment has to go first, as m_shm and m_shmImage are about to be overwritten.
        releaseShm();
        m_shmImage = XShmCreateImage(m_display, DefaultVisual(m_display, DefaultScreen(m_display)), 24, ZPixmap,
            nullptr, &m_shm, unsigned(w), unsigned(h));
        if (!m_shmImage)
            fail(QStringLiteral("XShmCreateImage failed"));
        // Sized by bytes_per_line, which includes the padding at the end of a row.
        m_shm.shmid = shmget(IPC_PRIVATE, std::size_t(m_shmImage->bytes_per_line) * std::size_t(h), IPC_CREAT | 0600);
        m_shm.shmaddr = m_shmImage->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
        m_shm.readOnly = False;
        if (m_shm.shmid < 0 || !XShmAttach(m_display, &m_shm))
            fail(QStringLiteral("cannot share memory with the X server"));
        // Waits until the server has handled the attach, so that the segment is marked for removal
        // only after both sides hold it.
        XSync(m_display, False);
        // Gone with the last detach, however the bench ends.
        shmctl(m_shm.shmid, IPC_RMID, nullptr);
        m_shmWidth = w;
        m_shmHeight = h;
    }

    void releaseShm()
    {
        if (!m_shmImage)
            return;
        XShmDetach(m_display, &m_shm);
        // For a shared image this frees the XImage alone; the pixels belong to the segment, which
        // shmdt() unmaps.
        XDestroyImage(m_shmImage);
        shmdt(m_shm.shmaddr);
        m_shmImage = nullptr;
    }

    Display* m_display = nullptr;
    Window m_root = 0;
    // The shared image keeps a pointer to this, so it must stay in place as long as the image
    // exists.
    XShmSegmentInfo m_shm{};
    XImage* m_shmImage = nullptr;
    int m_shmWidth = 0;
    int m_shmHeight = 0;
};

ScreenReader::ScreenReader()
    : m_x(std::make_unique<Connection>())
{
}

// Defined here because unique_ptr needs the complete Connection to delete it.
ScreenReader::~ScreenReader() = default;

int ScreenReader::width() const
{
    return m_x->width();
}

int ScreenReader::height() const
{
    return m_x->height();
}

ScreenPicture ScreenReader::grab(int x, int y, int w, int h)
{
    return m_x->grab(x, y, w, h);
}

unsigned long ScreenReader::windowOf(qint64 pid)
{
    return m_x->windowOf(pid);
}

QRect ScreenReader::geometry(unsigned long window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_x->m_display, Window(window), &attributes))
        return {};
    // The position is relative to the parent, so it is a screen position only for children of the
    // root, as windowOf() returns.
    return { attributes.x, attributes.y, attributes.width, attributes.height };
}

bool ScreenReader::place(unsigned long window, int w, int h)
{
    return m_x->place(Window(window), w, h);
}

std::optional<std::uint32_t> ScreenReader::readStamp(const StampOnScreen& stamp)
{
    return m_x->readStamp(stamp);
}

std::optional<StampOnScreen> ScreenReader::waitForStamp(int w, int h, const std::function<bool()>& alive)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000 && alive()) {
        if (auto stamp = locateStamp(grab(0, 0, w, h)))
            return stamp;
        settle(200);
    }
    return std::nullopt;
}

int runStampedPlainSink(int width, int height)
{
    // Gone with the bench, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Has to precede the making of any element.
    gst_init(nullptr, nullptr);
    pixmoth::capture::synthetic::SyntheticFrameSource source(1170, 2532, 60, true);
    GstElement* pipeline = gst_pipeline_new("plain-sink");
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* size = gst_element_factory_make("capsfilter", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = gst_element_factory_make("ximagesink", nullptr);
    // A factory returns null when its plugin is not installed.
    if (!source.element() || !scale || !size || !convert || !sink) {
        std::printf("FAILED: videoscale, videoconvert or ximagesink is missing (gstreamer1.0-x)\n");
        return 1;
    }
    // Fixes the size behind videoscale, so the scaling happens there and the sink gets frames of
    // the window's size. StartupBench asks for 262 by 567, which keeps the source's ratio of about
    // 0.462.
    GstCaps* caps
        = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
    g_object_set(size, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(pipeline), source.element(), scale, size, convert, sink, nullptr);
    if (!gst_element_link_many(source.element(), scale, size, convert, sink, nullptr)) {
        std::printf("FAILED: the plain sink's pipeline does not link\n");
        return 1;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // GLib calls this from the main loop, not inside the signal handler, so quitting the loop is
    // allowed here. The death of the parent arrives the same way.
    g_unix_signal_add(
        SIGTERM,
        +[](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        loop);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Started after the pipeline and stopped before it, so the source runs only while the pipeline
    // is up.
    source.start();
    g_main_loop_run(loop);
    source.stop();
    // GStreamer requires the NULL state before the last reference is dropped; the unref then also
    // releases the elements the bin took over.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    g_main_loop_unref(loop);
    return 0;
}

} // namespace bench
