/*
 * Handles the recordings list and single downloads as jobs that return nothing and send their own
 * replies on the connection. Both read the model objects first; the file transfer itself is posted
 * to the connection with plain copies of what it needs.
 */
#include "library/RecordingsLibrary.h"
#include "recording/RecordingEngine.h"
#include "server/DownloadName.h"
#include "server/Endpoints.h"
#include "server/FileDownload.h"
#include "server/Response.h"

#include <QJsonArray>

namespace pixmoth::http {

namespace {

// The origin is passed on, so a page from that origin can read the 404; the length 0 matches the
// empty body.
void replyNotFound(const Job& job)
{
    job.connection->postReply(responseHead(404, job.route.origin, {}, 0));
}

} // namespace

void recordingsListJob(const ModelLinks& links, const Job& job)
{
    // Both objects live as long as the process; without them there is nothing to list.
    if (!links.recorder || !links.library) {
        replyNotFound(job);
        return;
    }
    // The library is pointed at the current save directory before its items are read, so the order
    // of these steps matters.
    links.library->refresh(links.recorder->saveDirectory());
    QJsonArray list;
    for (const Recording& recording : links.library->items()) {
        list.append(QJsonObject{
            { QStringLiteral("name"), recording.url.fileName() },
            { QStringLiteral("size"), recording.size },
            { QStringLiteral("date"), double(recording.date.toMSecsSinceEpoch()) },
        });
    }
    sendJSON(job.connection, 200, job.route.origin, list);
}

void downloadJob(const ModelLinks& links, const Job& job)
{
    // Without a recorder the folder is an empty URL, and downloadFilePath decides what comes of
    // it; no path means a 404.
    const QUrl folder = links.recorder ? links.recorder->saveDirectory() : QUrl();
    const std::optional<QString> path = downloadFilePath(job.route.name, folder);
    if (!path) {
        replyNotFound(job);
        return;
    }
    job.connection->post([connection = job.connection, path = *path, folder = folder.toLocalFile(),
                             range = job.request.header(QStringLiteral("range")),
                             origin = job.route.origin] { serveFile(connection, path, folder, range, origin); });
}

} // namespace pixmoth::http
