#pragma once

#include <QString>

namespace pixmoth::app {

// What the way the live picture is drawn is chosen from: facts learnt without starting a sink.
struct PictureFacts {
    QString forced; // PIXMOTH_PICTURE: "native", "scene" or empty
    QString platform; // Qt's platform plugin ("xcb", "wayland", "offscreen")
    bool xvimagesink = false; // the element is installed
    bool xServerHasXv = false; // the X server has an XVideo adaptor that puts images
    bool ximagesink = false;
};

struct PicturePath {
    // The GStreamer sink that draws the picture into a native window of its own; empty when Qt
    // Quick draws it in the window's scene.
    QString sinkFactory;
    QString reason;

    // The one line the app prints at start.
    QString line() const;
};

// A video sink drawing into a child window of its own wherever the window system is X11 and
// one is installed: frames then never pass through Qt Quick, which costs a copy, a hop to the
// main thread and a repaint per frame. Xv's sink where the server has Xv, the plain X one else.
PicturePath choosePicturePath(const PictureFacts& facts);

} // namespace pixmoth::app
