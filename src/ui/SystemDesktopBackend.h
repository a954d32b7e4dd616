#pragma once

#include "ui/DesktopBackend.h"

#include <QDBusConnection>
#include <QObject>

namespace pixmoth::ui {

// The running desktop: the default applications, the file manager over D-Bus
// (org.freedesktop.FileManager1) with the folder opened when none answers.
class SystemDesktopBackend : public QObject, public DesktopBackend {
    Q_OBJECT

public:
    explicit SystemDesktopBackend(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void open(const QUrl& url) override;
    void reveal(const QUrl& fileURL) override;

Q_SIGNALS:
    // The file manager did not answer and the folder was opened instead.
    void revealFellBack(const QUrl& folderURL);

private:
    void openFolderOf(const QUrl& fileURL);

    QDBusConnection m_bus;
};

} // namespace pixmoth::ui
