/*
 * Opens URLs with the desktop's default handler and asks the file manager over D-Bus to show a
 * file. That request is asynchronous, so reveal() returns before its outcome is known. Without a
 * bus connection, or after an error reply, openFolderOf() announces the fallback and opens the
 * parent folder.
 */
#include "ui/SystemDesktopBackend.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace pixmoth::ui {

SystemDesktopBackend::SystemDesktopBackend(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

void SystemDesktopBackend::open(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void SystemDesktopBackend::reveal(const QUrl& fileURL)
{
    if (!m_bus.isConnected()) {
        openFolderOf(fileURL);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList{ QString::fromUtf8(fileURL.toEncoded()) } << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The URL is captured by value because the reply arrives after reveal() has returned; `this`
    // as context drops the handler if the backend is destroyed first.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, fileURL] {
        watcher->deleteLater();
        if (QDBusPendingReply<> reply = *watcher; reply.isError())
            openFolderOf(fileURL);
    });
}

void SystemDesktopBackend::openFolderOf(const QUrl& fileURL)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(fileURL.toLocalFile()).absolutePath());
    Q_EMIT revealFellBack(folder);
    QDesktopServices::openUrl(folder);
}

} // namespace pixmoth::ui
