#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace pixmoth {

// Bookmark bytes of a folder: its canonical path and its identity (device and inode), so a
// folder that was replaced by another of the same name is recognised as stale.
std::optional<QByteArray> makeFolderBookmark(const QUrl& folder);

struct BookmarkResolution {
    QUrl folder; // a directory URL
    bool stale = false;
};

// The folder the bytes name; nothing when they are malformed or the folder is gone.
std::optional<BookmarkResolution> resolveFolderBookmark(const QByteArray& bookmark);

// The URL of a local folder, with the trailing slash that folder URLs carry.
QUrl directoryURL(const QString& path);
QUrl asDirectoryURL(const QUrl& url);

} // namespace pixmoth
