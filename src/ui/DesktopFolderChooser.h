#pragma once

#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

struct PixmothFolderChooserModule;

namespace pixmoth::ui {

// GTK's folder chooser over the window, without GTK in the process until it first opens: the
// folder chooser module (ui/FolderChooserModule.h) is loaded then and kept. Where it cannot be
// (not on X11, an event loop that is not GLib's, the module missing, GTK failing to start) the
// chooser says why once on standard error and becomes unavailable, and the window uses its own.
// Main thread.
class DesktopFolderChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the desktop's folder chooser where it uses one")
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString acceptLabel READ acceptLabel WRITE setAcceptLabel NOTIFY acceptLabelChanged)
    Q_PROPERTY(QUrl currentFolder READ currentFolder WRITE setCurrentFolder NOTIFY currentFolderChanged)
    // False once the chooser could not be shown; open() then only says so again (unavailable()).
    Q_PROPERTY(bool available READ isAvailable NOTIFY availableChanged)
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)

public:
    // `modulePaths`: where the module may be, tried in order.
    DesktopFolderChooser(QWindow& window, QStringList modulePaths, QObject* parent = nullptr);
    ~DesktopFolderChooser() override;

    // Where an application in `applicationDir` finds the module: installed, then in a build tree
    // (beside the executable).
    static QStringList modulePaths(const QString& applicationDir);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString acceptLabel() const { return m_acceptLabel; }
    void setAcceptLabel(const QString& label);
    QUrl currentFolder() const { return m_currentFolder; }
    void setCurrentFolder(const QUrl& folder);
    bool isAvailable() const { return m_available; }
    bool isVisible() const { return m_chooser != nullptr; }

    // Shows the chooser; accepted() or rejected() follows, or unavailable() at once.
    Q_INVOKABLE void open();

Q_SIGNALS:
    void accepted(const QUrl& folder);
    void rejected();
    void unavailable();
    void titleChanged();
    void acceptLabelChanged();
    void currentFolderChanged();
    void availableChanged();
    void visibleChanged();

private:
    // The module, loaded and started; otherwise why not.
    QString start();
    static void chosen(void* context, const char* path);

    QPointer<QWindow> m_window;
    QStringList m_modulePaths;
    QLibrary m_library;
    const PixmothFolderChooserModule* m_module = nullptr;
    bool m_available = true;
    void* m_chooser = nullptr;
    QString m_title;
    QString m_acceptLabel;
    QUrl m_currentFolder;
};

} // namespace pixmoth::ui
