/*
 * Stores a folder as a compact JSON object with one path entry and reads it back. Making the bytes
 * requires a folder that exists, while resolving them requires only an absolute path and reports
 * separately whether a folder is there.
 */
#include "recording/FolderBookmark.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace pixmoth::recording {

namespace {

constexpr QLatin1String pathKey("path");

} // namespace

QUrl directoryURL(const QString& path)
{
    return QUrl::fromLocalFile(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'));
}

QUrl asDirectoryURL(const QUrl& url)
{
    return url.isLocalFile() ? directoryURL(url.toLocalFile()) : url;
}

std::optional<QByteArray> makeFolderBookmark(const QUrl& folder)
{
    if (!folder.isLocalFile())
        return std::nullopt;
    const QFileInfo info(folder.toLocalFile());
    // The canonical path has its links resolved and is empty when nothing exists there.
    const QString path = info.canonicalFilePath();
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return std::nullopt;
    return QJsonDocument(QJsonObject{ { pathKey, path } }).toJson(QJsonDocument::Compact);
}

std::optional<BookmarkResolution> resolveFolderBookmark(const QByteArray& bookmark)
{
    const QJsonDocument document = QJsonDocument::fromJson(bookmark);
    if (!document.isObject())
        return std::nullopt;
    // A missing entry or one that isn't a string also gives an empty path, so the next test covers
    // both.
    const QString path = document.object().value(pathKey).toString();
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    return BookmarkResolution{ directoryURL(path), QFileInfo(path).isDir() };
}

} // namespace pixmoth::recording
