/*
 * Starts and stops a recording for an HTTP request and reports the outcome as JSON. Starting is
 * answered through the return value; stopping with an engine returns nothing and replies from the
 * engine's callback, the connection being parked in an object until then. Both read the model
 * links, so they belong on the main thread.
 */
#include "recording/RecordingEngine.h"
#include "http/Connection.h"
#include "http/Endpoints.h"
#include "http/Response.h"

#include <QPointer>

namespace pixmoth::http {

namespace {

// Holds a connection whose reply waits for the engine. A child of the service's job context,
// so the connection is let go with the service even if the engine never answers.
class WaitingReply : public QObject {
public:
    WaitingReply(ConnectionPtr connection, QObject* parent)
        : QObject(parent)
        , connection(std::move(connection))
    {
    }
    ConnectionPtr connection;
};

// Without a URL, "ok" is false and "file" is an explicit null, so both keys are present either
// way.
QJsonObject stopReply(const std::optional<QUrl>& url)
{
    return { { QStringLiteral("ok"), url.has_value() },
        { QStringLiteral("file"), url ? QJsonValue(url->fileName()) : QJsonValue(QJsonValue::Null) } };
}

} // namespace

Answer RecordingControl::start(const ModelLinks& links, const Job& job)
{
    if (!links.recorder) {
        return jsonReply(Status::conflict, job.route.origin,
            QJsonObject{ { QStringLiteral("ok"), false },
                { QStringLiteral("error"), QStringLiteral("Recording is not available") } });
    }
    const recording::StartResult result = links.recorder->start();
    if (result.ok()) {
        return jsonReply(Status::ok, job.route.origin,
            QJsonObject{ { QStringLiteral("ok"), true }, { QStringLiteral("file"), result.url->fileName() } });
    }
    return jsonReply(Status::conflict, job.route.origin,
        QJsonObject{ { QStringLiteral("ok"), false }, { QStringLiteral("error"), result.error } });
}

Answer RecordingControl::stop(const ModelLinks& links, const Job& job)
{
    if (!links.recorder)
        return jsonReply(Status::ok, job.route.origin, stopReply(std::nullopt));
    // The QPointer turns null if the job context is destroyed first, taking this child with it; a
    // late callback then does nothing.
    const QPointer<WaitingReply> waiting = new WaitingReply(job.connection, job.context);
    links.recorder->stop([waiting, origin = job.route.origin](std::optional<QUrl> url) {
        if (!waiting)
            return;
        sendJSON(waiting->connection, Status::ok, origin, stopReply(url));
        // Deleted only after the send, which uses the connection held here; without this the
        // object would stay until the context goes.
        delete waiting.data();
    });
    return std::nullopt;
}

} // namespace pixmoth::http
