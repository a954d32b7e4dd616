#include "app/DesktopFont.h"
#include "app/XSettings.h"

#include <QByteArray>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

using namespace pixmoth::app;

namespace {

// An XSETTINGS blob as a settings manager writes it, in either byte order.
class Blob {
public:
    explicit Blob(bool bigEndian)
        : m_bigEndian(bigEndian)
    {
    }

    Blob& integer(const QByteArray& name, qint32 value)
    {
        header(0, name);
        card(quint32(value), 4);
        ++m_count;
        return *this;
    }
    Blob& color(const QByteArray& name)
    {
        header(2, name);
        m_settings.append(QByteArray(8, '\x7f'));
        ++m_count;
        return *this;
    }
    Blob& string(const QByteArray& name, const QByteArray& value)
    {
        header(1, name);
        card(quint32(value.size()), 4);
        padded(value);
        ++m_count;
        return *this;
    }
    Blob& raw(const QByteArray& bytes)
    {
        m_settings.append(bytes);
        return *this;
    }
    Blob& claimCount(quint32 count)
    {
        m_claimed = count;
        return *this;
    }

    QByteArray bytes() const
    {
        QByteArray out;
        out.append(char(m_bigEndian ? 1 : 0));
        out.append(QByteArray(3, '\0'));
        out.append(encoded(7, 4)); // serial
        out.append(encoded(m_claimed ? m_claimed : m_count, 4));
        out.append(m_settings);
        return out;
    }

private:
    QByteArray encoded(quint32 value, int bytes) const
    {
        QByteArray out(bytes, '\0');
        for (int i = 0; i < bytes; ++i)
            out[m_bigEndian ? bytes - 1 - i : i] = char((value >> (8 * i)) & 0xff);
        return out;
    }
    void card(quint32 value, int bytes) { m_settings.append(encoded(value, bytes)); }
    void padded(const QByteArray& bytes)
    {
        m_settings.append(bytes);
        m_settings.append(QByteArray((4 - bytes.size() % 4) % 4, '\0'));
    }
    void header(quint8 type, const QByteArray& name)
    {
        m_settings.append(char(type));
        m_settings.append('\0');
        card(quint32(name.size()), 2);
        padded(name);
        card(3, 4); // last change's serial
    }

    bool m_bigEndian;
    QByteArray m_settings;
    quint32 m_count = 0;
    quint32 m_claimed = 0;
};

Blob desktopSettings(bool bigEndian)
{
    Blob blob(bigEndian);
    blob.integer("Net/DoubleClickTime", 400)
        .color("Gtk/ColorScheme")
        .string("Net/ThemeName", "Adwaita")
        .string("Gtk/FontName", "Cantarell 11")
        .integer("Xft/DPI", 98304);
    return blob;
}

TEST(XSettings, FindsStringSettingsInEitherByteOrderPastOtherTypes)
{
    for (const bool bigEndian : { false, true }) {
        SCOPED_TRACE(bigEndian ? "MSB first" : "LSB first");
        const QByteArray blob = desktopSettings(bigEndian).bytes();
        EXPECT_EQ(xsettingsString(blob, "Gtk/FontName"), QStringLiteral("Cantarell 11"));
        EXPECT_EQ(xsettingsString(blob, "Net/ThemeName"), QStringLiteral("Adwaita"));
        EXPECT_EQ(xsettingsString(blob, "Xft/DPI"), std::nullopt) << "an integer is not a string";
        EXPECT_EQ(xsettingsString(blob, "Gtk/Missing"), std::nullopt);
    }
    EXPECT_EQ(xsettingsString(Blob(false).string("Gtk/FontName", "Noto Sans Ünïcode 10").bytes(), "Gtk/FontName"),
        QStringLiteral("Noto Sans Ünïcode 10"));
}

// Another client's bytes: every cut and every lie about a length gives nothing, never a read
// past the end.
TEST(XSettings, ABlobCutShortOrMalformedGivesNothing)
{
    const QByteArray whole = desktopSettings(false).bytes();
    const QByteArray fontEnd = Blob(false)
                                   .integer("Net/DoubleClickTime", 400)
                                   .color("Gtk/ColorScheme")
                                   .string("Net/ThemeName", "Adwaita")
                                   .string("Gtk/FontName", "Cantarell 11")
                                   .bytes();
    for (qsizetype length = 0; length < whole.size(); ++length) {
        // A copy of exactly this many bytes, so that a read past them is the sanitizers' to see.
        const std::unique_ptr<char[]> cut(new char[std::size_t(length) + 1]);
        std::memcpy(cut.get(), whole.constData(), std::size_t(length));
        const auto found = xsettingsString(QByteArrayView(cut.get(), length), "Gtk/FontName");
        if (length < fontEnd.size())
            EXPECT_EQ(found, std::nullopt) << length;
        else
            EXPECT_EQ(found, QStringLiteral("Cantarell 11")) << length;
    }

    QByteArray wrongOrder = whole;
    wrongOrder[0] = 7;
    const struct {
        const char* what;
        QByteArray blob;
    } cases[] = {
        { "an unknown byte order", wrongOrder },
        { "more settings claimed than there are", Blob(false).string("Net/ThemeName", "A").claimCount(3).bytes() },
        { "a name longer than the blob",
            Blob(false).raw(QByteArray::fromHex("0100ffff")).raw("Gtk/FontName").raw(QByteArray(8, 'x')).claimCount(1).bytes() },
        { "a value longer than the blob",
            Blob(false)
                .raw(QByteArray::fromHex("01000c00"))
                .raw("Gtk/FontName")
                .raw(QByteArray::fromHex("00000000ffffff7f"))
                .raw("Cantarell 11")
                .claimCount(1)
                .bytes() },
        { "an unknown type before it",
            Blob(false)
                .raw(QByteArray::fromHex("09000400"))
                .raw("Gtk/")
                .raw(QByteArray(12, '\0'))
                .claimCount(2)
                .string("Gtk/FontName", "Sans 9")
                .bytes() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(xsettingsString(c.blob, "Gtk/FontName"), std::nullopt) << c.what;
}

TEST(DesktopFont, DescriptionsReadAsGtkWritesThem)
{
    const struct {
        const char* description;
        const char* family;
        double points;
        int pixels;
    } cases[] = {
        { "Cantarell 11", "Cantarell", 11, -1 },
        { "Noto Sans 10.5", "Noto Sans", 10.5, -1 },
        { "  Ubuntu 13 ", "Ubuntu", 13, -1 },
        { "Sans 12px", "Sans", -1, 12 },
        { "DejaVu Sans Bold 9", "DejaVu Sans Bold", 9, -1 },
        { "Sans", "Sans", 10, -1 },
        { "Sans 0", "Sans", 10, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const QFont font = fontFromDescription(QString::fromUtf8(c.description));
        EXPECT_EQ(font.family(), QString::fromUtf8(c.family));
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points);
        EXPECT_EQ(font.pixelSize(), c.pixels);
    }
}

TEST(DesktopFont, TheScreenADisplayNames)
{
    const struct {
        const char* display;
        int screen;
    } cases[] = { { ":0", 0 }, { ":1.2", 2 }, { "host:0.1", 1 }, { "[::1]:10.3", 3 }, { "", 0 }, { ":0.x", 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(displayScreen(QString::fromLatin1(c.display)), c.screen) << c.display;
}

struct XcbConnection {
    XcbConnection() { connection = xcb_connect(nullptr, &screen); }
    ~XcbConnection() { xcb_disconnect(connection); }
    bool usable() const { return connection && !xcb_connection_has_error(connection); }
    xcb_atom_t atom(const QByteArray& name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }
    xcb_connection_t* connection = nullptr;
    int screen = 0;
};

// A settings manager of the test's own on the X server: the font it publishes is the desktop's;
// once it is gone, GTK's default is.
TEST(DesktopFont, TheSettingsManagersFontElseGtksDefault)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display";
    XcbConnection manager;
    XcbConnection app;
    if (!manager.usable() || !app.usable())
        GTEST_SKIP() << "the X display cannot be reached";
    const xcb_atom_t selection = manager.atom("_XSETTINGS_S" + QByteArray::number(manager.screen));
    const xcb_atom_t settings = manager.atom("_XSETTINGS_SETTINGS");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(manager.connection));
    for (int i = 0; i < manager.screen; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t window = xcb_generate_id(manager.connection);
    xcb_create_window(manager.connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const QByteArray blob = desktopSettings(false).bytes().replace("Cantarell 11", "Cantarell 13");
    xcb_change_property(manager.connection, XCB_PROP_MODE_REPLACE, window, settings, settings, 8,
        std::uint32_t(blob.size()), blob.constData());
    xcb_set_selection_owner(manager.connection, window, selection, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(manager.connection, xcb_get_input_focus(manager.connection), nullptr));

    const QFont published = gtkDesktopFont(app.connection, manager.screen);
    EXPECT_EQ(published.family(), QStringLiteral("Cantarell"));
    EXPECT_DOUBLE_EQ(published.pointSizeF(), 13);

    xcb_destroy_window(manager.connection, window);
    std::free(xcb_get_input_focus_reply(manager.connection, xcb_get_input_focus(manager.connection), nullptr));
    const QFont fallback = gtkDesktopFont(app.connection, manager.screen);
    EXPECT_EQ(fallback.family(), QStringLiteral("Sans"));
    EXPECT_DOUBLE_EQ(fallback.pointSizeF(), 10);
    EXPECT_EQ(gtkDesktopFont(nullptr, 0).family(), QStringLiteral("Sans"));
}

} // namespace
