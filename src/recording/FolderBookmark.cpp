#include "recording/FolderBookmark.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <sys/stat.h>

namespace pixmoth {

namespace {

struct FolderIdentity {
    qint64 device = 0;
    qint64 inode = 0;
};

std::optional<FolderIdentity> identityOf(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return FolderIdentity{ qint64(info.st_dev), qint64(info.st_ino) };
}

constexpr QLatin1String pathKey("path");
constexpr QLatin1String deviceKey("device");
constexpr QLatin1String inodeKey("inode");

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
    const QString path = QFileInfo(folder.toLocalFile()).canonicalFilePath();
    if (path.isEmpty())
        return std::nullopt;
    const auto identity = identityOf(path);
    if (!identity)
        return std::nullopt;
    const QJsonObject object{
        { pathKey, path },
        { deviceKey, QString::number(identity->device) },
        { inodeKey, QString::number(identity->inode) },
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<BookmarkResolution> resolveFolderBookmark(const QByteArray& bookmark)
{
    const QJsonDocument document = QJsonDocument::fromJson(bookmark);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QString path = object.value(pathKey).toString();
    bool deviceOK = false;
    bool inodeOK = false;
    const qint64 device = object.value(deviceKey).toString().toLongLong(&deviceOK);
    const qint64 inode = object.value(inodeKey).toString().toLongLong(&inodeOK);
    if (path.isEmpty() || !deviceOK || !inodeOK)
        return std::nullopt;
    const auto identity = identityOf(path);
    if (!identity)
        return std::nullopt;
    return BookmarkResolution{ directoryURL(path), identity->device != device || identity->inode != inode };
}

} // namespace pixmoth
