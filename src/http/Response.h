#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace pixmoth::http {

using HeaderList = QList<std::pair<QString, QString>>;

// The statuses the service answers with.
enum class Status {
    ok = 200,
    noContent = 204,
    partialContent = 206,
    notModified = 304,
    forbidden = 403,
    notFound = 404,
    conflict = 409,
    rangeNotSatisfiable = 416,
};

QString reasonPhrase(Status status);

// The reply head: status line, the cross-origin lines when there is an origin, the route's
// headers, the length and the fixed lines, ending with an empty line.
QByteArray responseHead(
    Status status, const std::optional<QString>& origin, const HeaderList& extraHeaders, qint64 contentLength);

// Compact JSON of an object or array; empty for anything else.
QByteArray jsonBody(const QJsonValue& value);

// A whole JSON reply: head and body.
QByteArray jsonReply(Status status, const std::optional<QString>& origin, const QJsonValue& value);

} // namespace pixmoth::http
