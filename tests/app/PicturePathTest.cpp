#include "app/PicturePath.h"

#include <gtest/gtest.h>

using namespace pixmoth::app;

namespace {

TEST(PicturePath, MachinesTable)
{
    struct Case {
        const char* what;
        PictureFacts facts;
        const char* sink; // empty: the scene draws the picture
        const char* line;
    };
    const auto x11 = [](bool xv, bool xvSink, bool xSink, const char* forced = "") {
        return PictureFacts{ QString::fromLatin1(forced), QStringLiteral("xcb"), xvSink, xv, xSink };
    };
    const Case cases[] = {
        { "Xvfb: Xv offered without an adaptor", x11(false, true, true), "ximagesink",
            "[Picture] ximagesink draws it in a window of its own: the window system is X11" },
        { "a desktop X server with an Xv adaptor", x11(true, true, true), "xvimagesink",
            "[Picture] xvimagesink draws it in a window of its own: the window system is X11 with an Xv adaptor" },
        { "an Xv adaptor but no xvimagesink", x11(true, false, true), "ximagesink",
            "[Picture] ximagesink draws it in a window of its own: the window system is X11" },
        { "no X sink installed", x11(true, false, false), "",
            "[Picture] Qt Quick draws it: no ximagesink (GStreamer's X plugin, gstreamer1.0-x, is not installed)" },
        { "Wayland", { {}, QStringLiteral("wayland"), true, true, true }, "",
            "[Picture] Qt Quick draws it: the wayland platform has no X windows to draw in" },
        { "off screen", { {}, QStringLiteral("offscreen"), false, false, true }, "",
            "[Picture] Qt Quick draws it: the offscreen platform has no X windows to draw in" },
        { "the scene asked for", x11(true, true, true, "scene"), "",
            "[Picture] Qt Quick draws it: PIXMOTH_PICTURE=scene" },
        { "the scene asked for, in capitals", x11(false, false, true, " Scene "), "",
            "[Picture] Qt Quick draws it: PIXMOTH_PICTURE=scene" },
        { "the own window asked for", x11(false, false, true, "native"), "ximagesink",
            "[Picture] ximagesink draws it in a window of its own: PIXMOTH_PICTURE=native" },
        { "the own window asked for where there is none",
            { QStringLiteral("native"), QStringLiteral("wayland"), true, true, true }, "",
            "[Picture] Qt Quick draws it: the wayland platform has no X windows to draw in" },
        { "an unknown word", x11(false, false, true, "gl"), "ximagesink",
            "[Picture] ximagesink draws it in a window of its own: the window system is X11" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PicturePath path = choosePicturePath(c.facts);
        EXPECT_EQ(path.sinkFactory, QString::fromLatin1(c.sink));
        EXPECT_EQ(path.line(), QString::fromLatin1(c.line));
    }
}

} // namespace
