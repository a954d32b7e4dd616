#include "server/Router.h"

#include "server/DownloadName.h"
#include "server/OriginPolicy.h"
#include "server/Response.h"

#include <QJsonObject>

namespace pixmoth::http {

namespace {

QByteArray refusal(const QString& error)
{
    // No origin is passed, so a browser page cannot read the refusal.
    return jsonReply(
        403, std::nullopt, QJsonObject{ { QStringLiteral("ok"), false }, { QStringLiteral("error"), error } });
}

} // namespace

bool Route::needsMainThread() const
{
    switch (kind) {
    case Kind::status:
    case Kind::recordStart:
    case Kind::recordStop:
    case Kind::recordingsList:
    case Kind::download:
        return true;
    case Kind::refuseHost:
    case Kind::refuseOrigin:
    case Kind::preflight:
    case Kind::notFound:
        return false;
    }
    return false;
}

Route route(const Request& request)
{
    Route r;
    r.origin = request.header(QStringLiteral("origin"));
    if (!isAllowedHost(request.header(QStringLiteral("host")))) {
        r.kind = Route::Kind::refuseHost;
        return r;
    }
    if (!isAllowedOrigin(r.origin)) {
        r.kind = Route::Kind::refuseOrigin;
        return r;
    }
    const QString& method = request.method;
    const QString& path = request.path;
    if (method == QLatin1String("OPTIONS")) {
        r.kind = Route::Kind::preflight;
        r.allowPrivateNetwork
            = request.header(QStringLiteral("access-control-request-private-network")) == QStringLiteral("true");
    } else if (method == QLatin1String("GET") && path == QLatin1String("/status")) {
        r.kind = Route::Kind::status;
    } else if (method == QLatin1String("POST") && path == QLatin1String("/record/start")) {
        r.kind = Route::Kind::recordStart;
    } else if (method == QLatin1String("POST") && path == QLatin1String("/record/stop")) {
        r.kind = Route::Kind::recordStop;
    } else if (method == QLatin1String("GET") && path == QLatin1String("/recordings")) {
        r.kind = Route::Kind::recordingsList;
    } else if (method == QLatin1String("GET") && path.startsWith(QLatin1String("/recordings/"))) {
        r.kind = Route::Kind::download;
        r.name = downloadName(path);
    } else {
        r.kind = Route::Kind::notFound;
    }
    return r;
}

QByteArray immediateReply(const Route& route)
{
    switch (route.kind) {
    case Route::Kind::refuseHost:
        return refusal(QStringLiteral("host not allowed"));
    case Route::Kind::refuseOrigin:
        return refusal(QStringLiteral("origin not allowed"));
    case Route::Kind::preflight: {
        HeaderList extra;
        if (route.allowPrivateNetwork)
            extra.append({ QStringLiteral("Access-Control-Allow-Private-Network"), QStringLiteral("true") });
        return responseHead(204, route.origin, extra, 0);
    }
    default:
        return responseHead(404, route.origin, {}, 0);
    }
}

} // namespace pixmoth::http
