/*
 * Answers with the list of recordings as JSON, or hands one recording to serveFile. Both handlers
 * take the folder from the recorder's save directory, and a request that cannot be met gets a 404
 * with an empty body.
 */
#include "library/RecordingsLibrary.h"
#include "recording/RecordingEngine.h"
#include "server/Connection.h"
#include "server/DownloadName.h"
#include "server/Endpoints.h"
#include "server/FileDownload.h"
#include "server/Response.h"

#include <QJsonArray>

namespace pixmoth::http {

Answer RecordingDownloads::list(const ModelLinks& links, const Job& job)
{
    // Both objects live as long as the process; without them there is nothing to list.
    if (!links.recorder || !links.library)
        return responseHead(Status::notFound, job.route.origin, {}, 0);
    links.library->refresh(links.recorder->saveDirectory());
    QJsonArray list;
    for (const library::Recording& recording : links.library->items()) {
        // The date is sent as milliseconds since the epoch, so one second past it is 1000.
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
    // The task gets copies because job is just a reference, and its shared pointer keeps the
    // connection alive until it has run. The folder is read before posting, so the task touches no
    // model object. The empty return says that serveFile replies.
    job.connection->post([connection = job.connection, path = *path, folder = folder.toLocalFile(),
                             range = job.request.header(QStringLiteral("range")),
                             origin = job.route.origin] { serveFile(connection, path, folder, range, origin); });
    return std::nullopt;
}

} // namespace pixmoth::http
