/*
 * Loads a GTK folder chooser from a separate module on the first open() and turns its C callback
 * into Qt signals. The outcome of start() is kept, in m_module on success and in m_available on
 * failure, so loading is attempted once. m_chooser holds the handle of the open dialog and doubles
 * as the visible state: open() sets it, chosen() clears it, and the destructor closes a dialog
 * that is still up.
 */
#include "ui/DesktopFolderChooser.h"

#include "core/BuildSettings.h"
#include "core/ScopedEnvironmentVariable.h"
#include "ui/FolderChooserModule.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <optional>

namespace pixmoth::ui {

DesktopFolderChooser::DesktopFolderChooser(QWindow& window, QStringList modulePaths, QObject* parent)
    : QObject(parent)
    , m_window(&window)
    , m_modulePaths(std::move(modulePaths))
{
}

DesktopFolderChooser::~DesktopFolderChooser()
{
    // A handle exists only after start() has set m_module, so the module needs no check of its
    // own. The dialog was given this object as callback context and must not outlive it.
    if (m_chooser)
        m_module->close(m_chooser);
}

QStringList DesktopFolderChooser::modulePaths(const QString& applicationDir)
{
    const QString file = QString::fromUtf8(core::build::folderChooserModule);
    return { applicationDir + u'/' + QString::fromUtf8(core::build::installedModuleDir) + u'/' + file,
        applicationDir + u'/' + file };
}

void DesktopFolderChooser::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    // The text is read when open() runs, so a change made while the dialog is up shows only the
    // next time.
    m_title = title;
    Q_EMIT titleChanged();
}

void DesktopFolderChooser::setAcceptLabel(const QString& label)
{
    if (label == m_acceptLabel)
        return;
    m_acceptLabel = label;
    Q_EMIT acceptLabelChanged();
}

void DesktopFolderChooser::setCurrentFolder(const QUrl& folder)
{
    if (folder == m_currentFolder)
        return;
    m_currentFolder = folder;
    Q_EMIT currentFolderChanged();
}

QString DesktopFolderChooser::start()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QStringLiteral("the window system is not X11");
    // GTK's events are dispatched by the GLib main context this thread's loop runs.
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // The match by class name also accepts dispatchers derived from the GLib one.
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
        return QStringLiteral("the event loop is not GLib's");
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return QStringLiteral("Qt has no Xlib display");
    QString path;
    // The first existing file wins; if it then fails to load, later candidates are not tried.
    for (const QString& candidate : m_modulePaths)
        if (QFileInfo::exists(candidate)) {
            path = candidate;
            break;
        }
    if (path.isEmpty())
        return QStringLiteral("%1 is not installed").arg(m_modulePaths.value(0));
    m_library.setFileName(path);
    // GTK cannot be unloaded.
    m_library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!m_library.load())
        return m_library.errorString();
    using Entry = const PixmothFolderChooserModule* (*)();
    const auto entry = reinterpret_cast<Entry>(m_library.resolve(pixmothFolderChooserModuleEntry));
    const PixmothFolderChooserModule* module = entry ? entry() : nullptr;
    // The version is compared before any function is called through the table.
    if (!module || module->version != pixmothFolderChooserModuleVersion)
        return QStringLiteral("%1 is not this version's").arg(path);
    // Unless told not to, GTK loads the GL driver as it starts, to pick its visuals; it reads this
    // only then. Our children keep the user's value.
    std::optional<core::ScopedEnvironmentVariable> glDisabled;
    if (!qEnvironmentVariableIsSet("GDK_GL"))
        glDisabled.emplace("GDK_GL", "disable");
    const QByteArray program = QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    const char* failure = module->start(x11->display(), program.constData());
    // Ends the override before the result is looked at, so success and failure both leave the
    // environment as it was.
    glDisabled.reset();
    if (failure)
        return QString::fromUtf8(failure);
    // Set only after the module has started, so a non-null m_module means ready to use.
    m_module = module;
    return {};
}

void DesktopFolderChooser::open()
{
    if (m_chooser)
        return;
    if (m_available && !m_module) {
        const QString reason = start();
        if (!reason.isEmpty()) {
            std::fprintf(stderr,
                "pixmoth-mirror: the desktop's folder chooser cannot be shown (%s); the window's own is used\n",
                qPrintable(reason));
            std::fflush(stderr);
            m_available = false;
            Q_EMIT availableChanged();
        }
    }
    // m_window turns null when the window is destroyed; that case emits unavailable() but leaves
    // m_available true.
    if (!m_available || !m_window) {
        Q_EMIT unavailable();
        return;
    }
    const QByteArray folder
        = m_currentFolder.isLocalFile() ? QFile::encodeName(m_currentFolder.toLocalFile()) : QByteArray();
    // The converted strings are temporaries that live only until this call returns.
    m_chooser = m_module->open(static_cast<unsigned long>(m_window->winId()), m_title.toUtf8().constData(),
        m_acceptLabel.toUtf8().constData(), folder.isEmpty() ? nullptr : folder.constData(), &chosen, this);
    Q_EMIT visibleChanged();
}

void DesktopFolderChooser::chosen(void* context, const char* path)
{
    auto* self = static_cast<DesktopFolderChooser*>(context);
    // Cleared before the signals, so a slot that calls open() again gets a new dialog.
    self->m_chooser = nullptr;
    Q_EMIT self->visibleChanged();
    if (path)
        Q_EMIT self->accepted(QUrl::fromLocalFile(QFile::decodeName(path)));
    else
        Q_EMIT self->rejected();
}

} // namespace pixmoth::ui
