#include "app/CommandLine.h"
#include "app/DesktopFont.h"
#include "app/FirstFrame.h"
#include "app/GLibThreadPools.h"
#include "app/PixmothMirrorApp.h"
#include "app/PlatformTheme.h"
#include "app/QuitCoordinator.h"
#include "app/RenderBackend.h"
#include "app/ResourceLimits.h"
#include "app/SingleInstance.h"
#include "app/Translations.h"
#include "app/UnixSignalWatcher.h"
#include "app/WindowPlacement.h"
#include "capture/CaptureManager.h"
#include "capture/gst/GstCaptureLayer.h"
#include "core/AppInfo.h"
#include "core/DiagnosticLine.h"
#include "core/ScopedEnvironmentVariable.h"
#include "core/ShortTimeSlices.h"
#include "library/RecordingsLibrary.h"
#include "library/StudioLink.h"
#include "library/ThumbnailImageProvider.h"
#include "recording/RecordingEngine.h"
#include "ui/DesktopFolderChooser.h"
#include "ui/SavedNotification.h"
#include "ui/SystemDesktopBackend.h"
#include "ui/Typography.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QtQml/qqmlextensionplugin.h>
#include <csignal>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <gst/gst.h>
#include <thread>
#include <vector>

Q_IMPORT_QML_PLUGIN(PixmothMirrorPlugin)

namespace {

// While the window system starts: a display that is named but cannot be reached ends the program
// with one line and exit code 1 instead of Qt's abort.
void startupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        return;
    }
    std::fprintf(stderr, "pixmoth-mirror: cannot open the display: %s\n", qPrintable(message.section(u'\n', 0, 0)));
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace

int main(int argc, char* argv[])
{
    // A peer that goes away mid-reply must end that reply, not the app (and a recording with it).
    // Before any thread exists, so that every thread inherits it.
    std::signal(SIGPIPE, SIG_IGN);
    pixmoth::app::dropRefusedSchedulingComplaint();
    pixmoth::app::settleGLibPoolThreadScheduling();

    // Diagnostics are whole lines; make them reach a pipe as they happen.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    pixmoth::app::mapLargeBlocksSeparately();

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const pixmoth::app::CommandLine commandLine = pixmoth::app::parseCommandLine(arguments);
    switch (commandLine.action) {
    case pixmoth::app::CommandLine::Action::showHelp:
    case pixmoth::app::CommandLine::Action::showVersion:
        std::fputs(commandLine.text.toLocal8Bit().constData(), stdout);
        return pixmoth::app::CommandLine::helpExitCode;
    case pixmoth::app::CommandLine::Action::fail:
        std::fputs(commandLine.text.toLocal8Bit().constData(), stderr);
        return pixmoth::app::CommandLine::usageExitCode;
    case pixmoth::app::CommandLine::Action::run:
        break;
    }
    // Qt would abort without a display; say so in one line instead.
    const QString noDisplay
        = pixmoth::app::missingDisplayReason(commandLine.platform, qEnvironmentVariable("QT_QPA_PLATFORM"),
            qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"));
    if (!noDisplay.isEmpty()) {
        std::fprintf(
            stderr, "%s: %s\n", qPrintable(QFileInfo(arguments.constFirst()).fileName()), qPrintable(noDisplay));
        return EXIT_FAILURE;
    }

    // The desktop's own folder chooser rather than Qt's drawn one.
    QStringList dataDirs = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))
                               .split(u':', Qt::SkipEmptyParts);
    dataDirs.prepend(qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share")));
    const QString platform
        = commandLine.platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : commandLine.platform;
    const pixmoth::app::ThemePlan themePlan = pixmoth::app::planPlatformTheme(platform,
        qEnvironmentVariable("XDG_SESSION_TYPE"), qEnvironmentVariable("QT_QPA_PLATFORMTHEME"),
        qEnvironmentVariable("XDG_CURRENT_DESKTOP"), pixmoth::app::desktopPortalInstalled(dataDirs));
    if (!themePlan.theme.isEmpty())
        qputenv("QT_QPA_PLATFORMTHEME", themePlan.theme.toLocal8Bit());
    // On the desktops Qt counts as GTK-based it would try its GTK theme before the one named; they
    // are hidden from it while it starts, and the user's value comes back for everything after.
    std::optional<pixmoth::core::ScopedEnvironmentVariable> startDesktop;
    if (!themePlan.startDesktop.isEmpty())
        startDesktop.emplace("XDG_CURRENT_DESKTOP", themePlan.startDesktop.toLocal8Bit());
    // Where GTK's theme starts with the app, GTK only draws the folder chooser; without this its
    // start loads the GL driver to pick visuals, the better part of the wait for the window. Our
    // own children keep the user's value. (The chooser loaded on demand does the same itself.)
    std::optional<pixmoth::core::ScopedEnvironmentVariable> gtkGlDisabled;
    if (qgetenv("QT_QPA_PLATFORMTHEME") == "gtk3" && !qEnvironmentVariableIsSet("GDK_GL"))
        gtkGlDisabled.emplace("GDK_GL", "disable");

    // GTK (the theme, or the chooser loaded on demand) would register a second application with
    // the accessibility bus; screen readers must see one, ours.
    qputenv("NO_AT_BRIDGE", "1");

    // GStreamer loads its registry on another core while the window system and the desktop theme
    // start. It reads its own options (--gst-*) from a copy: the window system takes the rest.
    std::vector<char*> gstArguments(argv, argv + argc);
    gstArguments.push_back(nullptr);
    std::thread gstStart([&gstArguments] {
        int count = int(gstArguments.size()) - 1;
        char** arguments = gstArguments.data();
        gst_init(&count, &arguments);
    });
    qInstallMessageHandler(startupMessage);
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(nullptr);
    // Before the environment changes again.
    gstStart.join();
    gtkGlDisabled.reset();
    startDesktop.reset();
    QGuiApplication::setOrganizationName(QStringLiteral("Pixmoth"));
    QGuiApplication::setApplicationName(QStringLiteral("Pixmoth Mirror"));
    QGuiApplication::setApplicationVersion(pixmoth::core::applicationVersion());
    // The installed desktop file and icon carry this id; Wayland uses it as the window's app id.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.pixmoth.Mirror"));
    pixmoth::app::SingleInstance instance(pixmoth::app::SingleInstance::defaultKey());
    if (instance.notifyRunningInstance()) {
        std::puts("Pixmoth Mirror is already running; its window was brought to the front.");
        return 0;
    }
    instance.listen();
    pixmoth::core::printDiagnostic(pixmoth::app::chooseRenderBackend().line());
    const pixmoth::app::PicturePath picturePath = pixmoth::app::choosePictureSink();
    pixmoth::core::printDiagnostic(picturePath.line());

    pixmoth::app::raiseOpenFileLimit();
    // The main thread answers the status and draws the live picture in short bursts that
    // clients and frames wait for; the threads it starts keep the normal slice.
    pixmoth::core::requestShortTimeSlices();

    // The menus' texts and the menu bar's height need these before the window is made.
    const pixmoth::app::Translations translations(app, QLocale());
    // Without GTK's theme Qt knows only its own default font; take the one GTK would give.
    QFont desktopFont = QGuiApplication::font();
    if (themePlan.desktopFolderChooser)
        if (auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>())
            desktopFont = pixmoth::app::gtkDesktopFont(
                x11->connection(), pixmoth::app::displayScreen(qEnvironmentVariable("DISPLAY")));
    QGuiApplication::setFont(pixmoth::ui::interfaceFont(desktopFont));

    // The window's frame (size, colours, menus) shows first; its content is made once that frame
    // is on the screen, with the models made meanwhile. The models outlive the window's QML.
    std::optional<pixmoth::app::PixmothMirrorApp> models;
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/PixmothMirror/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    pixmoth::app::lowerRenderThreadPriority(*window);
    const auto bringForward = [window] {
        window->show();
        window->raise();
        window->requestActivate();
    };
    QObject::connect(&instance, &pixmoth::app::SingleInstance::activationRequested, window, bringForward);
    pixmoth::app::WindowPlacement placement(*window, std::make_unique<QSettings>());
    pixmoth::app::waitForFirstFrame(*window);
    // Before the models, which make the content that takes it.
    std::optional<pixmoth::ui::DesktopFolderChooser> folderChooser;
    if (themePlan.desktopFolderChooser) {
        folderChooser.emplace(
            *window, pixmoth::ui::DesktopFolderChooser::modulePaths(QCoreApplication::applicationDirPath()));
        window->setProperty("folderChooser", QVariant::fromValue(&*folderChooser));
    }

    QGuiApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("app.pixmoth.Mirror"), QIcon(QStringLiteral(":/icons/app.pixmoth.Mirror.svg"))));
    pixmoth::app::PixmothMirrorApp& graph = models.emplace(pixmoth::capture::gst::makeCaptureLayer());

    // Every way out (menu, closing the window, SIGTERM, SIGINT) finishes a recording first.
    pixmoth::app::QuitCoordinator quitter(graph.recorder(), graph.server(), [] { QCoreApplication::quit(); });
    quitter.takeOverLastWindowClosed(app);
    pixmoth::app::UnixSignalWatcher signals;
    QObject::connect(&signals, &pixmoth::app::UnixSignalWatcher::terminationRequested, &quitter,
        &pixmoth::app::QuitCoordinator::requestQuit);

    pixmoth::library::ThumbnailImageProvider::install(engine, graph.library());
    window->setProperty("pictureSink", picturePath.sinkFactory);
    // The last of these makes the content.
    window->setProperty("capture", QVariant::fromValue(graph.capture()));
    window->setProperty("recorder", QVariant::fromValue(graph.recorder()));
    window->setProperty("library", QVariant::fromValue(graph.library()));
    window->setProperty("studio", QVariant::fromValue(graph.studio()));
    quitter.takeOverQuit(engine);
    pixmoth::ui::SavedNotification savedNotification(
        *graph.recorder(), *window, std::make_shared<pixmoth::ui::SystemDesktopBackend>());
    QObject::connect(&savedNotification, &pixmoth::ui::SavedNotification::windowRequested, window, bringForward);

    const int status = app.exec();
    // Tearing the window down hides its items one by one; a screen reader that listens for that
    // would be handed items half destroyed. It has nothing left to read by now.
    QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
    return status;
}
