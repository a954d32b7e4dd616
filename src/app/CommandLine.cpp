/*
 * Turns the arguments into a CommandLine record and leaves printing and exiting to the caller.
 * parseCommandLine sets GStreamer's options aside, accepts Qt's as hidden ones, then settles
 * errors, help, version and stray arguments in that order; what is left is a run.
 * missingDisplayReason works only on the strings it is given, the platform option among them.
 */
#include "app/CommandLine.h"

#include "core/AppInfo.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace pixmoth::app {

namespace {

// The platform stays empty here, even for "-platform offscreen --help".
CommandLine ending(CommandLine::Action action, QString text)
{
    CommandLine line;
    line.action = action;
    line.text = std::move(text);
    return line;
}

// Options the Qt platform takes for itself ("-platform offscreen"); accepted and left to it.
const QStringList platformOptionsWithValue{ QStringLiteral("platform"), QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"), QStringLiteral("plugin"), QStringLiteral("display"), QStringLiteral("geometry"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"), QStringLiteral("qwindowtitle"),
    QStringLiteral("session"), QStringLiteral("qmljsdebugger") };
// These take no value; in the list above, one would swallow the argument after it.
const QStringList platformFlags{ QStringLiteral("reverse") };

QString programName(const QStringList& arguments)
{
    // A path ending in a slash has no file name and gets the fixed name too.
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("pixmoth-mirror") : name;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows a phone's screen from a video capture device, records it and serves recordings "
                       "to Pixmoth Studio."));
    // By default Qt would read "-platform" as the bundled short options p, l, a and so on, and
    // reject it.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    for (const QString& name : platformOptionsWithValue) {
        // Naming a value makes the option consume the next argument; otherwise "offscreen" would
        // be left over as a positional argument and end in an error.
        QCommandLineOption option(name, QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const QString& name : platformFlags) {
        QCommandLineOption option(name);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // GStreamer reads its own options (--gst-debug=...) when it starts.
    QStringList ours;
    for (const QString& argument : arguments)
        if (!argument.startsWith(QLatin1String("--gst-")))
            ours << argument;

    const QString program = programName(arguments);
    // parse only reports a failure, where process would print the message and exit by itself.
    if (!parser.parse(ours))
        return ending(CommandLine::Action::fail,
            QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program, parser.errorText()));
    // addHelpOption also registers help-all as an option of its own, which isSet(help) does not
    // cover.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // Named here: Qt names the program only once an application object exists.
        QString text = parser.helpText();
        // Replaces Qt's first line and keeps the text from its newline on.
        text = QStringLiteral("Usage: %1 [options]").arg(program) + text.mid(text.indexOf(u'\n'));
        return ending(CommandLine::Action::showHelp, text);
    }
    if (parser.isSet(version))
        return ending(
            CommandLine::Action::showVersion, QStringLiteral("Pixmoth Mirror %1\n").arg(core::applicationVersion()));
    // Both strings are filled in by one arg call, so a "%1" inside the user's argument is not
    // replaced in turn.
    if (!parser.positionalArguments().isEmpty())
        return ending(CommandLine::Action::fail,
            QStringLiteral("%1: unexpected argument '%2'\nTry '%1 --help' for more information.\n")
                .arg(program, parser.positionalArguments().constFirst()));
    CommandLine line;
    line.platform = parser.value(QStringLiteral("platform"));
    return line;
}

QString missingDisplayReason(const QString& platformOption, const QString& platformVariable, const QString& x11Display,
    const QString& waylandDisplay)
{
    // The option wins over the variable; a variable may list fallbacks ("wayland;xcb").
    const QString chosen = platformOption.isEmpty() ? platformVariable : platformOption;
    const QStringList platforms = chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // One usable entry is enough. With "wayland;xcb" and only an X display, wayland is passed over
    // and xcb returns empty; "offscreen" needs no display and returns at once.
    for (const QString& platform : platforms) {
        // Drops the plugin's parameters after the colon.
        const QString name = platform.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name == QLatin1String("xcb") && !x11Display.isEmpty())
            return {};
        // The prefix also covers variants such as "wayland-egl".
        if (name.startsWith(QLatin1String("wayland")) && !waylandDisplay.isEmpty())
            return {};
        if (name != QLatin1String("xcb") && !name.startsWith(QLatin1String("wayland")))
            return {};
    }
    // A choice of ";" alone has no entries and counts as none, so either display will do.
    if (platforms.isEmpty() && (!x11Display.isEmpty() || !waylandDisplay.isEmpty()))
        return {};
    return QStringLiteral("no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                          "start Pixmoth Mirror from a desktop session");
}

} // namespace pixmoth::app
