/*
 * Chooses the handler for a request and supplies the handlers for refusals, preflight requests and
 * unknown paths. The host is checked before the origin, and the table is searched after both pass.
 */
#include "server/Router.h"

#include "server/OriginPolicy.h"
#include "server/Response.h"

#include <QJsonObject>

namespace pixmoth::http {

namespace {

QByteArray refusal(const QString& error)
{
    // No origin is passed, so a browser page cannot read the refusal.
    return jsonReply(Status::forbidden, std::nullopt,
        QJsonObject{ { QStringLiteral("ok"), false }, { QStringLiteral("error"), error } });
}

bool matches(const Endpoint& endpoint, const Request& request)
{
    if (request.method != QLatin1String(endpoint.method))
        return false;
    const QLatin1String path(endpoint.path);
    // With a prefix of "/files/", both "/files/" and "/files/a" match; the comparison is
    // case-sensitive.
    return endpoint.match == PathMatch::exact ? request.path == path : request.path.startsWith(path);
}

} // namespace

Route route(const Request& request, std::span<const Endpoint> table)
{
    // A new Route runs on the service's thread, and just a table match changes that, so refusals
    // and 404s never wait for the main thread.
    Route r;
    r.origin = request.header(QStringLiteral("origin"));
    if (!isAllowedHost(request.header(QStringLiteral("host")))) {
        r.handler = &refuseHost;
        return r;
    }
    if (!isAllowedOrigin(r.origin)) {
        r.handler = &refuseOrigin;
        return r;
    }
    // The first match wins, so a specific path must stand before a prefix that also covers it.
    for (const Endpoint& endpoint : table) {
        if (matches(endpoint, request)) {
            r.handler = endpoint.handler;
            r.runsOn = endpoint.runsOn;
            return r;
        }
    }
    r.handler = &notFound;
    return r;
}

Answer refuseHost(const ModelLinks&, const Job&)
{
    return refusal(QStringLiteral("host not allowed"));
}

Answer refuseOrigin(const ModelLinks&, const Job&)
{
    return refusal(QStringLiteral("origin not allowed"));
}

Answer preflight(const ModelLinks&, const Job& job)
{
    HeaderList extra;
    // A missing header is an empty optional, which compares unequal to "true".
    if (job.request.header(QStringLiteral("access-control-request-private-network")) == QStringLiteral("true"))
        extra.append({ QStringLiteral("Access-Control-Allow-Private-Network"), QStringLiteral("true") });
    return responseHead(Status::noContent, job.route.origin, extra, 0);
}

Answer notFound(const ModelLinks&, const Job& job)
{
    return responseHead(Status::notFound, job.route.origin, {}, 0);
}

} // namespace pixmoth::http
