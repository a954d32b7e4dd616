#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace pixmoth::recording {

// Bookmark bytes of a folder: its canonical path. On Linux the path is the folder's identity: a
// folder replaced by another at the same path, or one that is missing for now (an unplugged
// drive), is still the folder the bytes name.
std::optional<QByteArray> makeFolderBookmark(const QUrl& folder);

struct BookmarkResolution {
    QUrl folder; // a directory URL
    bool available = false; // a folder is there now
};

// The folder the bytes name; nothing when they are malformed.
std::optional<BookmarkResolution> resolveFolderBookmark(const QByteArray& bookmark);

// The URL of a local folder, with the trailing slash that folder URLs carry.
QUrl directoryURL(const QString& path);
QUrl asDirectoryURL(const QUrl& url);

} // namespace pixmoth::recording
