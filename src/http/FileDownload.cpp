#include "http/FileDownload.h"

#include "core/UniqueFd.h"
#include "http/ByteRange.h"
#include "http/DownloadName.h"
#include "http/Response.h"

#include <QFileInfo>
#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pixmoth::http {

namespace {

// The path the open file really has, symlinks resolved, so a link out of the folder is caught.
QString openedFilePath(int fd)
{
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).canonicalFilePath();
}

bool isInside(const QString& path, const QString& folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty() || path.isEmpty())
        return false;
    const QString prefix
        = canonicalFolder.endsWith(QLatin1Char('/')) ? canonicalFolder : canonicalFolder + QLatin1Char('/');
    return path.startsWith(prefix) && path.size() > prefix.size();
}

class FileDownload : public std::enable_shared_from_this<FileDownload> {
public:
    FileDownload(ConnectionPtr connection, int fd, qint64 offset, qint64 remaining)
        : m_connection(std::move(connection))
        , m_file(fd)
        , m_offset(offset)
        , m_remaining(remaining)
    {
    }

    void sendBody()
    {
        if (m_remaining < 1) {
            m_file.reset();
            m_connection->finish();
            return;
        }
        // Straight from the page cache to the socket: no chunk is held in memory at all.
        m_connection->sendFile(m_file.get(), m_offset, std::min(m_remaining, bodyChunkSize),
            [self = shared_from_this()](const std::error_code& error, qint64 sent) { self->stepDone(error, sent); });
    }

private:
    // Ends one step: the next one starts only now, so one step at most is in flight.
    void stepDone(const std::error_code& error, qint64 sent)
    {
        if (error || sent < 1) {
            // A failed send or read, or a file that shrank: the peer sees a short body.
            m_file.reset();
            m_connection->cancel();
            return;
        }
        m_offset += sent;
        m_remaining -= sent;
        sendBody();
    }

    ConnectionPtr m_connection;
    core::UniqueFd m_file;
    qint64 m_offset;
    qint64 m_remaining;
};

void replyNotFound(const ConnectionPtr& connection, const std::optional<QString>& origin)
{
    connection->sendReply(responseHead(Status::notFound, origin, {}, 0));
}

// Whatever name leads to it, the file being recorded is not served.
bool isUnfinished(const struct stat& info, const QString& unfinishedPath)
{
    struct stat unfinished = {};
    return !unfinishedPath.isEmpty() && ::stat(QFile::encodeName(unfinishedPath).constData(), &unfinished) == 0
        && unfinished.st_dev == info.st_dev && unfinished.st_ino == info.st_ino;
}

} // namespace

void serveFile(const ConnectionPtr& connection, const FileRequest& request)
{
    const QString& filePath = request.filePath;
    const std::optional<QString>& origin = request.origin;
    const Preconditions& preconditions = request.preconditions;
    // Non-blocking so that a FIFO named like a movie cannot stall the service's thread.
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        replyNotFound(connection, origin);
        return;
    }
    core::UniqueFd file(fd);
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 1
        || !isInside(openedFilePath(fd), request.saveFolder) || isUnfinished(info, request.unfinishedPath)) {
        replyNotFound(connection, origin);
        return;
    }
    const qint64 size = info.st_size;
    const FileVersion version = fileVersionOf(info);
    const HeaderList validators{ { QStringLiteral("Last-Modified"), version.lastModified },
        { QStringLiteral("ETag"), version.entityTag } };
    if (isNotModified(preconditions, version)) {
        // The length is the one a 200 would carry; no body follows a 304.
        connection->sendReply(responseHead(Status::notModified, origin, validators, size));
        return;
    }
    // A range of another version of the file would splice two files together.
    const ByteRange bytes = parseRange(
        rangeMayApply(preconditions, version, qint64(::time(nullptr))) ? request.range : std::nullopt, size);
    if (bytes.kind == ByteRange::Kind::unsatisfiable) {
        file.reset();
        connection->sendReply(responseHead(Status::rangeNotSatisfiable, origin,
            { { QStringLiteral("Content-Range"), QStringLiteral("bytes */%1").arg(size) } }, 0));
        return;
    }

    const bool partial = bytes.kind == ByteRange::Kind::partial;
    HeaderList extra{ { QStringLiteral("Content-Type"), contentTypeForName(QFileInfo(filePath).fileName()) },
        { QStringLiteral("Accept-Ranges"), QStringLiteral("bytes") } };
    extra.append(validators);
    if (partial) {
        extra.append({ QStringLiteral("Content-Range"),
            QStringLiteral("bytes %1-%2/%3").arg(bytes.first).arg(bytes.last).arg(size) });
    }
    auto head = std::make_shared<QByteArray>(
        responseHead(partial ? Status::partialContent : Status::ok, origin, extra, bytes.length()));
    auto download = std::make_shared<FileDownload>(connection, file.release(), bytes.first, bytes.length());
    connection->send(asio::const_buffer(head->constData(), std::size_t(head->size())),
        [download, head, connection](const std::error_code& error) {
            if (error) {
                connection->cancel();
                return;
            }
            download->sendBody();
        });
}

} // namespace pixmoth::http
