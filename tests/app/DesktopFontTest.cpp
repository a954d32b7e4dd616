#include "app/DesktopFont.h"
#include "app/XSettings.h"
#include "support/XSettingsBlob.h"
#include "support/XSettingsManager.h"

#include <QByteArray>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

using namespace pixmoth::app;
using pixmoth::test::XSettingsBlob;
using pixmoth::test::XSettingsManager;

namespace {

XSettingsBlob desktopSettings(bool bigEndian)
{
    XSettingsBlob blob(bigEndian);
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
    EXPECT_EQ(xsettingsString(XSettingsBlob(false).string("Gtk/FontName", "Noto Sans Ünïcode 10").bytes(), "Gtk/FontName"),
        QStringLiteral("Noto Sans Ünïcode 10"));
}

// Another client's bytes: every cut and every lie about a length gives nothing, never a read
// past the end.
TEST(XSettings, ABlobCutShortOrMalformedGivesNothing)
{
    const QByteArray whole = desktopSettings(false).bytes();
    const QByteArray fontEnd = XSettingsBlob(false)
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
        { "more settings claimed than there are", XSettingsBlob(false).string("Net/ThemeName", "A").claimCount(3).bytes() },
        { "a name longer than the blob",
            XSettingsBlob(false).raw(QByteArray::fromHex("0100ffff")).raw("Gtk/FontName").raw(QByteArray(8, 'x')).claimCount(1).bytes() },
        { "a value longer than the blob",
            XSettingsBlob(false)
                .raw(QByteArray::fromHex("01000c00"))
                .raw("Gtk/FontName")
                .raw(QByteArray::fromHex("00000000ffffff7f"))
                .raw("Cantarell 11")
                .claimCount(1)
                .bytes() },
        { "an unknown type before it",
            XSettingsBlob(false)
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

// A settings manager of the test's own on the X server: the font it publishes is the desktop's;
// once it is gone, GTK's default is.
TEST(DesktopFont, TheSettingsManagersFontElseGtksDefault)
{
    int screen = 0;
    xcb_connection_t* app = xcb_connect(nullptr, &screen);
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> closer(app, &xcb_disconnect);
    {
        XSettingsManager manager(desktopSettings(false).bytes().replace("Cantarell 11", "Cantarell 13"));
        if (!manager.running())
            GTEST_SKIP() << manager.error().toStdString();
        const QFont published = gtkDesktopFont(app, manager.screen());
        EXPECT_EQ(published.family(), QStringLiteral("Cantarell"));
        EXPECT_DOUBLE_EQ(published.pointSizeF(), 13);
    }
    const QFont fallback = gtkDesktopFont(app, screen);
    EXPECT_EQ(fallback.family(), QStringLiteral("Sans"));
    EXPECT_DOUBLE_EQ(fallback.pointSizeF(), 10);
    EXPECT_EQ(gtkDesktopFont(nullptr, 0).family(), QStringLiteral("Sans"));
}

} // namespace
