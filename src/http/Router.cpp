/*
 * Decides which handler answers a request and supplies the handlers for refusals, preflights and
 * unknown paths. route() checks host, then origin, then cross-site use, and only a request that
 * passes all three is compared with the table. It calls no handler itself: it returns the choice
 * in a Route, whose origin the handlers later read through the Job.
 */
#include "http/Router.h"

#include "http/OriginPolicy.h"
#include "http/Response.h"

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
    // The comparison is case-sensitive, so "get" does not match an endpoint for "GET".
    if (request.method != QLatin1String(endpoint.method))
        return false;
    const QLatin1String path(endpoint.path);
    // The path has already lost its query, so "/x?y=1" still matches an exact "/x". A prefix "/x/"
    // matches "/x/1" but not "/x".
    return endpoint.match == PathMatch::exact ? request.path == path : request.path.startsWith(path);
}

bool isCrossSite(const std::optional<QString>& fetchSite)
{
    // A missing header counts as not cross-site, so clients that do not send it pass this check.
    return fetchSite && fetchSite->compare(QLatin1String("cross-site"), Qt::CaseInsensitive) == 0;
}

} // namespace

Route route(const Request& request, std::span<const Endpoint> table)
{
    Route r;
    // Stored before the checks so that every outcome carries it. The early returns leave runsOn at
    // its default, the service's thread.
    r.origin = request.header(QStringLiteral("origin"));
    if (!isAllowedHost(request.header(QStringLiteral("host")))) {
        r.handler = &refuseHost;
        return r;
    }
    if (!isAllowedOrigin(r.origin)) {
        r.handler = &refuseOrigin;
        return r;
    }
    // A page of another site that sends no origin (a <video>, an <img>, a link) must not read
    // the recordings: only pages that say whose they are, and are allowed, may.
    if (!r.origin && isCrossSite(request.header(QStringLiteral("sec-fetch-site")))) {
        r.handler = &refuseCrossSite;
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
    // The origin is absent or allowed by now, so notFound() can pass it on and an allowed page can
    // read the 404.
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

Answer refuseCrossSite(const ModelLinks&, const Job&)
{
    return refusal(QStringLiteral("cross-site request not allowed"));
}

Answer preflight(const ModelLinks&, const Job& job)
{
    HeaderList extra;
    // An absent header is an empty optional, which never equals "true", so the extra line is sent
    // only on request.
    if (job.request.header(QStringLiteral("access-control-request-private-network")) == QStringLiteral("true"))
        extra.append({ QStringLiteral("Access-Control-Allow-Private-Network"), QStringLiteral("true") });
    return responseHead(Status::noContent, job.route.origin, extra, 0);
}

Answer notFound(const ModelLinks&, const Job& job)
{
    return responseHead(Status::notFound, job.route.origin, {}, 0);
}

} // namespace pixmoth::http
