/*
 * Decides from given facts alone whether a GStreamer sink or Qt Quick draws the picture, and words
 * the decision for the log.
 */
#include "app/PicturePath.h"

namespace pixmoth::app {

QString PicturePath::line() const
{
    if (sinkFactory.isEmpty())
        return QStringLiteral("[Picture] Qt Quick draws it: ") + reason;
    return QStringLiteral("[Picture] %1 draws it in a window of its own: %2").arg(sinkFactory, reason);
}

PicturePath choosePicturePath(const PictureFacts& facts)
{
    const QString forced = facts.forced.trimmed().toLower();
    if (forced == QLatin1String("scene"))
        return { {}, QStringLiteral("PIXMOTH_PICTURE=scene") };
    // "native" changes just the wording: the platform and the installed sinks are still checked
    // below, so it can end in the scene as well.
    const QString why = forced == QLatin1String("native") ? QStringLiteral("PIXMOTH_PICTURE=native")
                                                          : QStringLiteral("the window system is X11");
    if (facts.platform != QLatin1String("xcb"))
        return { {}, QStringLiteral("the %1 platform has no X windows to draw in").arg(facts.platform) };
    // Both are needed: the element may be installed while the server has no adaptor for it, and
    // then the plain X sink is tried.
    if (facts.xvimagesink && facts.xServerHasXv)
        return { QStringLiteral("xvimagesink"), why + QStringLiteral(" with an Xv adaptor") };
    if (facts.ximagesink)
        return { QStringLiteral("ximagesink"), why };
    return { {}, QStringLiteral("no ximagesink (GStreamer's X plugin, gstreamer1.0-x, is not installed)") };
}

} // namespace pixmoth::app
