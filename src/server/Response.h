#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace pixmoth::http {

using HeaderList = QList<std::pair<QString, QString>>;

QString reasonPhrase(int status);

// The reply head: status line, the cross-origin lines when there is an origin, the route's
// headers, the length and the fixed lines, ending with an empty line.
QByteArray responseHead(
    int status, const std::optional<QString>& origin, const HeaderList& extraHeaders, qint64 contentLength);

// Compact JSON of an object or array; empty for anything else.
QByteArray jsonBody(const QJsonValue& value);

// A whole JSON reply: head and body.
QByteArray jsonReply(int status, const std::optional<QString>& origin, const QJsonValue& value);

} // namespace pixmoth::http
