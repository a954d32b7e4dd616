#pragma once

#include <QString>
#include <QStringList>

namespace pixmoth::app {

// What the command line asks for. It is read before any window system is reached, so that
// --help and --version work without a display.
struct CommandLine {
    enum class Action { run, showHelp, showVersion, fail };

    Action action = Action::run;
    // The help text, the version line or the error, each ending in a newline; empty for `run`.
    QString text;
    // The window system named with -platform, if any.
    QString platform;

    // Exit codes of the actions that end the program at once.
    static constexpr int helpExitCode = 0;
    static constexpr int usageExitCode = 2;
};

// `arguments` starts with the program's path, as argv does.
CommandLine parseCommandLine(const QStringList& arguments);

// Why no window can be shown: neither an X nor a Wayland display is named, and no platform that
// needs none was chosen (with -platform or QT_QPA_PLATFORM). Empty when a display is there to try.
QString missingDisplayReason(const QString& platformOption, const QString& platformVariable, const QString& x11Display,
    const QString& waylandDisplay);

} // namespace pixmoth::app
