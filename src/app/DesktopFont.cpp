/*
 * Finds the desktop's interface font by asking the X server who owns the screen's settings
 * selection, reading that window's settings property and parsing the font name found in it. Each
 * step that fails yields an empty result, so the lookup ends in "Sans 10" rather than an error.
 * The requests block until the server replies.
 */
#include "app/DesktopFont.h"

#include "app/XSettings.h"

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace pixmoth::app {

namespace {

constexpr double gtkDefaultPoints = 10;

template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// XCB hands out replies allocated with malloc, so they go back through free; a null reply is fine
// and tests false.
template <typename Reply>
XcbReply<Reply> owned(Reply* reply)
{
    return XcbReply<Reply>(reply, &std::free);
}

xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name)
{
    // The 0 asks the server to create a missing atom, so XCB_ATOM_NONE here means that the request
    // failed.
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The settings manager's blob, or nothing where no manager runs.
QByteArray xsettingsBlob(xcb_connection_t* connection, int screen)
{
    const xcb_atom_t selection = atom(connection, "_XSETTINGS_S" + QByteArray::number(screen));
    const xcb_atom_t settings = atom(connection, "_XSETTINGS_SETTINGS");
    if (selection == XCB_ATOM_NONE || settings == XCB_ATOM_NONE)
        return {};
    const auto owner
        = owned(xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return {};
    // A settings blob is a few kilobytes; a megabyte is more than any manager writes.
    const auto property = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, owner->owner, settings, settings, 0, 1 << 18), nullptr));
    // The limit above counts 4-byte units: 262144 of them make 1 MiB. A missing property comes
    // back with format 0.
    if (!property || property->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(property.get())),
        xcb_get_property_value_length(property.get()));
}

} // namespace

QFont fontFromDescription(const QString& description)
{
    const QString text = description.trimmed();
    const qsizetype split = text.lastIndexOf(u' ');
    QString size = split < 0 ? QString() : text.mid(split + 1);
    const bool pixels = size.endsWith(QLatin1String("px"));
    if (pixels)
        size.chop(2);
    bool isNumber = false;
    const double value = size.toDouble(&isNumber);
    // "Noto Sans 10.5" splits into "Noto Sans" and 10.5; in "Noto Sans" the last word is no
    // number, so the whole text stays the family.
    QFont font(isNumber && split > 0 ? text.left(split) : text);
    if (!isNumber || value <= 0)
        font.setPointSizeF(gtkDefaultPoints);
    else if (pixels)
        font.setPixelSize(qRound(value));
    else
        font.setPointSizeF(value);
    return font;
}

QFont gtkDesktopFont(xcb_connection_t* connection, int screen)
{
    const auto name = connection ? xsettingsString(xsettingsBlob(connection, screen), "Gtk/FontName") : std::nullopt;
    return fontFromDescription(name && !name->trimmed().isEmpty() ? *name : QStringLiteral("Sans 10"));
}

int displayScreen(const QString& display)
{
    const qsizetype colon = display.lastIndexOf(u':');
    // Searched after the colon, so that dots in a host name don't count: "host.lan:0" gives 0.
    const qsizetype dot = display.indexOf(u'.', colon + 1);
    if (colon < 0 || dot < 0)
        return 0;
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    return ok && screen >= 0 ? screen : 0;
}

} // namespace pixmoth::app
