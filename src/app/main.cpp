#include "app/AppInfo.h"
#include "app/PixmothMirrorApp.h"
#include "app/QuitCoordinator.h"
#include "app/ResourceLimits.h"
#include "app/SingleInstance.h"
#include "app/UnixSignalWatcher.h"
#include "capture/CaptureManager.h"
#include "capture/gst/GstCaptureLayer.h"
#include "library/RecordingsLibrary.h"
#include "library/StudioLink.h"
#include "library/ThumbnailImageProvider.h"
#include "recording/RecordingEngine.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <csignal>
#include <cstdio>
#include <gst/gst.h>

Q_IMPORT_QML_PLUGIN(PixmothMirrorPlugin)

int main(int argc, char* argv[])
{
    // A peer that goes away mid-reply must end that reply, not the app (and a recording with it).
    // Before any thread exists, so that every thread inherits it.
    std::signal(SIGPIPE, SIG_IGN);

    // Diagnostics are whole lines; make them reach a pipe as they happen.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Pixmoth"));
    QGuiApplication::setApplicationName(QStringLiteral("Pixmoth Mirror"));
    QGuiApplication::setApplicationVersion(pixmoth::applicationVersion());
    QGuiApplication::setDesktopFileName(QStringLiteral("pixmoth-mirror"));

    pixmoth::SingleInstance instance(pixmoth::SingleInstance::defaultKey());
    if (instance.notifyRunningInstance())
        return 0;
    instance.listen();

    pixmoth::raiseOpenFileLimit();
    gst_init(&argc, &argv);

    pixmoth::PixmothMirrorApp graph(pixmoth::capture::gst::makeCaptureLayer());

    // Every way out (menu, closing the window, SIGTERM, SIGINT) finishes a recording first.
    pixmoth::QuitCoordinator quitter(graph.recorder(), [] { QCoreApplication::quit(); });
    quitter.takeOverLastWindowClosed(app);
    pixmoth::UnixSignalWatcher signals;
    QObject::connect(
        &signals, &pixmoth::UnixSignalWatcher::terminationRequested, &quitter, &pixmoth::QuitCoordinator::requestQuit);

    QQmlApplicationEngine engine;
    pixmoth::ThumbnailImageProvider::install(engine, graph.library());
    engine.setInitialProperties({
        { QStringLiteral("capture"), QVariant::fromValue(graph.capture()) },
        { QStringLiteral("recorder"), QVariant::fromValue(graph.recorder()) },
        { QStringLiteral("library"), QVariant::fromValue(graph.library()) },
        { QStringLiteral("studio"), QVariant::fromValue(graph.studio()) },
    });
    engine.load(QUrl(QStringLiteral("qrc:/PixmothMirror/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    quitter.takeOverQuit(engine);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    QObject::connect(&instance, &pixmoth::SingleInstance::activationRequested, window, [window] {
        window->show();
        window->raise();
        window->requestActivate();
    });

    return app.exec();
}
