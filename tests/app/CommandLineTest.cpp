/*
 * Checks how command-line words become an action, a text to print and a platform name, and when
 * the app has no display to open a window on. Two of the tests are tables whose loops print the
 * failing row's input. Arguments and display settings are handed in as strings, so no app process
 * is started.
 */
#include "app/CommandLine.h"

#include "core/AppInfo.h"

#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::app;

namespace {

QStringList line(std::initializer_list<const char*> words)
{
    // Takes the place of argv[0], so line({ "-h" }) gives two entries: the program path and the
    // option.
    QStringList arguments{ QStringLiteral("/usr/bin/pixmoth-mirror") };
    for (const char* word : words)
        arguments << QString::fromUtf8(word);
    return arguments;
}

TEST(CommandLine, ActionsTable)
{
    struct Case {
        std::initializer_list<const char*> words;
        CommandLine::Action action;
        // Only the beginning is compared, so the version number and the rest of the help may
        // change; an empty string demands an empty text.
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
        EXPECT_TRUE(start.isEmpty() ? parsed.text.isEmpty() : parsed.text.startsWith(start))
            << shown.toStdString() << ": " << parsed.text.toStdString();
        EXPECT_TRUE(parsed.text.isEmpty() || parsed.text.endsWith(u'\n')) << shown.toStdString();
    }
    EXPECT_EQ(parseCommandLine(line({ "--version" })).text,
        QStringLiteral("Pixmoth Mirror %1\n").arg(core::applicationVersion()));
    // The table does not look at platform, so the value after -platform is checked here.
    EXPECT_EQ(parseCommandLine(line({ "-platform", "offscreen" })).platform, QStringLiteral("offscreen"));
}

// --help shows the app's options and ends with the environment it reads; --help-all adds the
// options Qt and GStreamer take.
TEST(CommandLine, HelpEndsWithTheEnvironmentAndHelpAllAddsTheQtAndGStreamerOptions)
{
    const QString help = parseCommandLine(line({ "--help" })).text;
    const QString all = parseCommandLine(line({ "--help-all" })).text;
    for (const QString& text : { help, all }) {
        EXPECT_TRUE(text.contains(QStringLiteral("--version"))) << text.toStdString();
        // Without the heading section() gives nothing, and the size is 1 from the added newline
        // alone. That newline also lets the first variable match the pattern below, which begins
        // with one.
        const QString environment = u'\n' + text.section(QStringLiteral("\nEnvironment:\n"), 1);
        ASSERT_GT(environment.size(), 1) << text.toStdString();
        for (const char* name : { "PIXMOTH_DEMO_DEVICES", "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "QT_QUICK_BACKEND",
                 "XDG_CONFIG_HOME", "GST_DEBUG" })
            EXPECT_TRUE(environment.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(name)))) << name;
        // The environment is the last section.
        EXPECT_FALSE(environment.contains(QStringLiteral("\n\n"))) << environment.toStdString();
        for (const QString& row : text.split(u'\n'))
            EXPECT_LE(row.size(), 80) << row.toStdString();
    }
    for (const char* option : { "--platform <name>", "--display <display>", "--reverse", "--gst-debug=" }) {
        EXPECT_FALSE(help.contains(QLatin1String(option))) << option;
        EXPECT_TRUE(all.contains(QLatin1String(option))) << option;
    }
}

TEST(CommandLine, DisplayIsMissingOnlyWhenNothingCanShowAWindow)
{
    struct Case {
        // The option goes before the variable: offscreen over xcb needs no display, while xcb over
        // offscreen does.
        const char* option;
        const char* variable;
        const char* x11;
        const char* wayland;
        bool missing;
    };
    // With no platform named, either display will do. A Wayland display alone does not serve xcb,
    // but in "wayland;xcb" one usable entry is enough, here xcb on :1. The part after the colon in
    // "xcb:nograb" does not change the result.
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
        // An empty reason means a window can be shown; the wording of a reason is not checked.
        EXPECT_EQ(!reason.isEmpty(), c.missing) << c.option << "|" << c.variable << "|" << c.x11 << "|" << c.wayland;
    }
}

} // namespace
