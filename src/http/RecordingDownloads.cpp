/*
 * Lists the saved recordings as JSON and hands single ones over for download. The listing is built
 * whole from the library, whereas a download only gathers paths and headers here and leaves the
 * serving to a task posted to the connection. Both read the model links, so they belong on the
 * main thread.
 */
#include "library/RecordingsLibrary.h"
#include "recording/RecordingEngine.h"
#include "http/Connection.h"
#include "http/DownloadName.h"
#include "http/Endpoints.h"
#include "http/FileDownload.h"
#include "http/Response.h"

#include <QJsonArray>

namespace pixmoth::http {


Answer RecordingDownloads::list(const ModelLinks& links, const Job& job)
{
    // Both objects live as long as the process; without them there is nothing to list.
    if (!links.recorder || !links.library)
        return responseHead(Status::notFound, job.route.origin, {}, 0);
    // The app keeps the library told; a library without the app is told here.
    links.library->setUnfinishedFile(links.recorder->unfinishedURL());
    links.library->refresh(links.recorder->saveDirectory());
    // Dates go out as milliseconds since the epoch; a double holds whole numbers exactly up to
    // 2^53. A library without items yields an empty array, not notFound.
    QJsonArray list;
    for (const library::Recording& recording : links.library->items()) {
        list.append(QJsonObject{
            { QStringLiteral("name"), recording.url.fileName() },
            { QStringLiteral("size"), recording.size },
            { QStringLiteral("date"), double(recording.date.toMSecsSinceEpoch()) },
        });
    }
    return jsonReply(Status::ok, job.route.origin, list);
}

Answer RecordingDownloads::file(const ModelLinks& links, const Job& job)
{
    const QUrl folder = links.recorder ? links.recorder->saveDirectory() : QUrl();
    const std::optional<QString> path = downloadFilePath(downloadName(job.request.path), folder);
    if (!path)
        return responseHead(Status::notFound, job.route.origin, {}, 0);
    // What the transfer needs from the recorder is taken as plain values now, because the posted
    // task runs on the service's thread, where the model links must not be read.
    FileRequest request{ *path, folder.toLocalFile(),
        links.recorder ? links.recorder->unfinishedURL().toLocalFile() : QString(),
        job.request.header(QStringLiteral("range")),
        { job.request.header(QStringLiteral("if-none-match")), job.request.header(QStringLiteral("if-modified-since")),
            job.request.header(QStringLiteral("if-range")) },
        job.route.origin };
    job.connection->post([connection = job.connection, request = std::move(request)] { serveFile(connection, request); });
    return std::nullopt;
}

} // namespace pixmoth::http
