/*
 * Turns the program's arguments into a CommandLine: either an action with the text to print, or
 * the platform chosen for a normal start. Nothing is printed and the process is not ended here;
 * that is left to the caller, and no application object is needed yet. The parser knows Qt's own
 * options so that it accepts them, while GStreamer's are taken out before it runs. A separate
 * check says whether the chosen platform has a display to show the window on, from values the
 * caller passes in.
 */
#include "app/CommandLine.h"

#include "core/AppInfo.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace pixmoth::app {

namespace {

// For the outcomes that carry a text; the platform is left unset in them.
CommandLine ending(CommandLine::Action action, QString text)
{
    CommandLine line;
    line.action = action;
    line.text = std::move(text);
    return line;
}

// Plain C strings, so the table below needs no QString built at startup; parseCommandLine converts
// them as it adds each option.
struct PlatformOption {
    const char* name;
    const char* valueName; // null for a flag
    const char* description;
};

// Options the Qt platform takes for itself ("-platform offscreen"); accepted and left to it, and
// shown by --help-all only.
const PlatformOption platformOptions[] = {
    { "platform", "name", "The window system: xcb, wayland or offscreen." },
    { "platformpluginpath", "path", "A further folder of window system plugins." },
    { "platformtheme", "name", "The platform theme (dialogs, icons): xdgdesktopportal, gtk3, ..." },
    { "plugin", "name", "A further input plugin." },
    { "display", "display", "The X display (xcb)." },
    { "geometry", "geometry", "The window's size and place (xcb), as WIDTHxHEIGHT+X+Y." },
    { "qwindowgeometry", "geometry", "The window's size and place, as WIDTHxHEIGHT+X+Y." },
    { "qwindowicon", "icon", "The window's icon." },
    { "qwindowtitle", "title", "The window's title." },
    { "session", "id", "The session to restore." },
    { "qmljsdebugger", "options", "Starts the QML debugger with these options." },
    { "reverse", nullptr, "Lays the window out right to left." },
};

// Ends --help-all: GStreamer reads its options before the app does.
const char* const gstreamerHelp = R"(
GStreamer options (see gst-launch-1.0 --help-gst):
  --gst-debug-level=LEVEL     Log level of every category, 0 (none) to 9.
  --gst-debug=CATEGORY:LEVEL  Log level of some categories, such as v4l2src:5.
  --gst-debug-no-color        Logs without colours.
  --gst-plugin-path=PATHS     Further folders of plugins, separated by ':'.
)";

// Ends --help and --help-all: what the app, Qt and GStreamer read from the environment.
const char* const environmentHelp = R"(
Environment:
  PIXMOTH_DEMO_DEVICES  Synthetic devices that behave like a plugged-in phone:
                        NAME=WIDTHxHEIGHT@FPS entries separated by ';' (an entry
                        may end in options: +stamp, +sound), or @FILE for a
                        file with one entry a line, watched for changes.
  QT_QPA_PLATFORM       The window system, as -platform: xcb, wayland or
                        offscreen (which needs no display).
  QT_QPA_PLATFORMTHEME  The platform theme; unset, the app takes
                        xdgdesktopportal where the portal is installed, else
                        on xcb Qt's own (gnome or generic) with GTK's folder
                        chooser loaded when it first opens, on wayland gtk3.
  QT_QUICK_BACKEND      The Qt Quick renderer; unset, the app draws with the
                        software one.
  DISPLAY               The X display to show the window on.
  WAYLAND_DISPLAY       The Wayland display to show the window on.
  XDG_CONFIG_HOME       Holds the settings, Pixmoth/Pixmoth Mirror.conf, and
                        user-dirs.dirs, whose XDG_VIDEOS_DIR is the videos
                        folder; the default save folder is "Pixmoth Mirror" in
                        it (default ~/.config and ~/Videos).
  GST_DEBUG             GStreamer's log levels, such as GST_DEBUG=v4l2src:5.
)";

// Falls back to a fixed name when the argument list is empty or its first entry has no file name,
// such as a path ending in a slash.
QString programName(const QStringList& arguments)
{
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("pixmoth-mirror") : name;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows a phone's screen from a video capture device, records it and serves\n"
                       "recordings to Pixmoth Studio."));
    // Makes "-platform" the same as "--platform", as Qt's own options are written; by default the
    // parser would read it as the single letters p, l, a and so on.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Registers --help-all as well but returns only the --help option, which is why the other is
    // asked for by name further down.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Looked up in the raw arguments because the options have to be hidden or shown as they are
    // added, before anything is parsed.
    const bool helpAll = arguments.contains(QLatin1String("--help-all"));
    for (const PlatformOption& platform : platformOptions) {
        // An empty value name makes the option a flag. The others need theirs: without it, the
        // "offscreen" of "-platform offscreen" would count as a positional argument and be
        // refused.
        QCommandLineOption option(QString::fromLatin1(platform.name), QString::fromUtf8(platform.description),
            platform.valueName ? QString::fromLatin1(platform.valueName) : QString());
        if (!helpAll)
            option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // GStreamer reads its own options (--gst-debug=...) when it starts.
    QStringList ours;
    // The parser would refuse these as unknown options. Only the argument itself is dropped, so a
    // value has to be joined to it with "=", as in --gst-debug-level=5.
    for (const QString& argument : arguments)
        if (!argument.startsWith(QLatin1String("--gst-")))
            ours << argument;

    const QString program = programName(arguments);
    // Unlike process(), parse() only reports an error and leaves ending the program to the caller.
    // The first entry, the program's name, stays in the list because the parser skips it.
    if (!parser.parse(ours))
        return ending(CommandLine::Action::fail,
            QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program, parser.errorText()));
    // Help is checked before the version and before stray arguments, so "--help --version" shows
    // the help.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // Named here: Qt names the program only once an application object exists.
        QString text = parser.helpText();
        // Replaces the first line alone; the text from its line break on is kept.
        text = QStringLiteral("Usage: %1 [options]").arg(program) + text.mid(text.indexOf(u'\n'));
        if (helpAll)
            text += QString::fromUtf8(gstreamerHelp);
        return ending(CommandLine::Action::showHelp, text + QString::fromUtf8(environmentHelp));
    }
    if (parser.isSet(version))
        return ending(
            CommandLine::Action::showVersion, QStringLiteral("Pixmoth Mirror %1\n").arg(core::applicationVersion()));
    // The app takes no positional arguments; only the first one is named in the message.
    if (!parser.positionalArguments().isEmpty())
        return ending(CommandLine::Action::fail,
            QStringLiteral("%1: unexpected argument '%2'\nTry '%1 --help' for more information.\n")
                .arg(program, parser.positionalArguments().constFirst()));
    // The action keeps the default that CommandLine gives it. The platform is empty when the
    // option was not given.
    CommandLine line;
    line.platform = parser.value(QStringLiteral("platform"));
    return line;
}

// An empty result means that the window can be shown as far as this can tell; otherwise it is the
// reason for the user. One usable platform in the list is enough.
QString missingDisplayReason(const QString& platformOption, const QString& platformVariable, const QString& x11Display,
    const QString& waylandDisplay)
{
    // The option wins over the variable; a variable may list fallbacks ("wayland;xcb").
    const QString chosen = platformOption.isEmpty() ? platformVariable : platformOption;
    // Empty parts are skipped, so a value of ";" counts as no choice at all.
    const QStringList platforms = chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& platform : platforms) {
        // Whatever follows a colon is the plugin's own parameters: "xcb:name=value" is compared as
        // "xcb".
        const QString name = platform.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name == QLatin1String("xcb") && !x11Display.isEmpty())
            return {};
        if (name.startsWith(QLatin1String("wayland")) && !waylandDisplay.isEmpty())
            return {};
        // Other platforms, such as offscreen, are not checked for a display, and an unknown name
        // is left for Qt to judge.
        if (name != QLatin1String("xcb") && !name.startsWith(QLatin1String("wayland")))
            return {};
    }
    // With nothing chosen, either display will do.
    if (platforms.isEmpty() && (!x11Display.isEmpty() || !waylandDisplay.isEmpty()))
        return {};
    // Reached when no listed platform has its display: "wayland;xcb" with only DISPLAY set returns
    // at xcb, but "wayland" alone ends up here.
    return QStringLiteral("no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                          "start Pixmoth Mirror from a desktop session");
}

} // namespace pixmoth::app
