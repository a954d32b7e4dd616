/*
 * Checks the command line parser and the missing-display rule as plain functions, from tables of
 * inputs and expected results, without starting the app or touching the real environment.
 */
#include "app/CommandLine.h"

#include "core/AppInfo.h"

#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::app;

namespace {

// Puts a program path in front, as in a real argument list, so the words under test begin at index
// 1.
QStringList line(std::initializer_list<const char*> words)
{
    QStringList arguments{ QStringLiteral("/usr/bin/pixmoth-mirror") };
    for (const char* word : words)
        arguments << QString::fromUtf8(word);
    return arguments;
}

TEST(CommandLine, ActionsTable)
{
    // An empty textStart means that the text must be empty too, not that any text will do.
    struct Case {
        std::initializer_list<const char*> words;
        CommandLine::Action action;
        const char* textStart;
    };
    const Case cases[] = {
        { {}, CommandLine::Action::run, "" },
        { { "--help" }, CommandLine::Action::showHelp, "Usage: pixmoth-mirror [options]\n" },
        { { "-h" }, CommandLine::Action::showHelp, "Usage: pixmoth-mirror [options]\n" },
        { { "--version" }, CommandLine::Action::showVersion, "Pixmoth Mirror " },
        { { "--bogus" }, CommandLine::Action::fail, "pixmoth-mirror: Unknown option 'bogus'.\n" },
        { { "stray" }, CommandLine::Action::fail, "pixmoth-mirror: unexpected argument 'stray'\n" },
        // What Qt and GStreamer read for themselves passes.
        { { "-platform", "offscreen" }, CommandLine::Action::run, "" },
        { { "--gst-debug-level=2" }, CommandLine::Action::run, "" },
    };
    for (const Case& c : cases) {
        const CommandLine parsed = parseCommandLine(line(c.words));
        const QString shown = line(c.words).join(u' ');
        EXPECT_EQ(parsed.action, c.action) << shown.toStdString();
        const QString start = QString::fromUtf8(c.textStart);
        // The empty case is split off because every string starts with an empty one, which would
        // let unexpected text pass.
        EXPECT_TRUE(start.isEmpty() ? parsed.text.isEmpty() : parsed.text.startsWith(start))
            << shown.toStdString() << ": " << parsed.text.toStdString();
        EXPECT_TRUE(parsed.text.isEmpty() || parsed.text.endsWith(u'\n')) << shown.toStdString();
    }
    EXPECT_EQ(
        parseCommandLine(line({ "--version" })).text, QStringLiteral("Pixmoth Mirror %1\n").arg(core::applicationVersion()));
    EXPECT_EQ(parseCommandLine(line({ "-platform", "offscreen" })).platform, QStringLiteral("offscreen"));
    const QString help = parseCommandLine(line({ "--help" })).text;
    EXPECT_TRUE(help.contains(QStringLiteral("--version"))) << help.toStdString();
    EXPECT_FALSE(help.contains(QStringLiteral("platform"))) << help.toStdString();
}

TEST(CommandLine, DisplayIsMissingOnlyWhenNothingCanShowAWindow)
{
    // The option is the platform named on the command line and the variable the one from the
    // environment; x11 and wayland are the display names, empty when there is none.
    struct Case {
        const char* option;
        const char* variable;
        const char* x11;
        const char* wayland;
        bool missing;
    };
    // The option wins over the variable: "offscreen" with "xcb" needs no display, while "xcb" with
    // "offscreen" does. In a list one usable entry is enough, so "wayland;xcb" passes with just
    // ":1". What follows a colon, as in "xcb:nograb", does not change the platform.
    const Case cases[] = {
        { "", "", "", "", true },
        { "", "", ":0", "", false },
        { "", "", "", "wayland-0", false },
        { "", "xcb", "", "wayland-0", true },
        { "", "wayland", "", "wayland-0", false },
        { "", "wayland;xcb", ":1", "", false },
        { "", "offscreen", "", "", false },
        { "offscreen", "xcb", "", "", false },
        { "xcb", "offscreen", "", "", true },
        { "", "xcb:nograb", ":0", "", false },
    };
    for (const Case& c : cases) {
        const QString reason = missingDisplayReason(QString::fromUtf8(c.option), QString::fromUtf8(c.variable),
            QString::fromUtf8(c.x11), QString::fromUtf8(c.wayland));
        EXPECT_EQ(!reason.isEmpty(), c.missing) << c.option << "|" << c.variable << "|" << c.x11 << "|" << c.wayland;
    }
}

} // namespace
