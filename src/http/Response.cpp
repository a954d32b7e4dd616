/*
 * Builds reply bytes from a status, an optional origin and headers. responseHead() writes every
 * head, taking its status text from reasonPhrase(); jsonReply() serializes a value with jsonBody()
 * and puts such a head in front of it. The functions share no state, so each result depends on the
 * arguments alone.
 */
#include "http/Response.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace pixmoth::http {

QString reasonPhrase(Status status)
{
    switch (status) {
    case Status::ok:
        return QStringLiteral("OK");
    case Status::noContent:
        return QStringLiteral("No Content");
    case Status::partialContent:
        return QStringLiteral("Partial Content");
    case Status::notModified:
        return QStringLiteral("Not Modified");
    case Status::forbidden:
        return QStringLiteral("Forbidden");
    case Status::notFound:
        return QStringLiteral("Not Found");
    case Status::conflict:
        return QStringLiteral("Conflict");
    case Status::rangeNotSatisfiable:
        return QStringLiteral("Range Not Satisfiable");
    }
    // Reached only by a value outside the enum. With no default case above, compilers can warn
    // when a new status lacks its phrase.
    return QStringLiteral("Error");
}

QByteArray responseHead(
    Status status, const std::optional<QString>& origin, const HeaderList& extraHeaders, qint64 contentLength)
{
    QStringList lines;
    lines << QStringLiteral("HTTP/1.1 %1 %2").arg(int(status)).arg(reasonPhrase(status));
    // Without these lines a browser does not let a page of another origin read the reply, so
    // passing no origin withholds it.
    if (origin) {
        lines << QStringLiteral("Access-Control-Allow-Origin: ") + *origin
              << QStringLiteral("Access-Control-Allow-Methods: GET, POST, OPTIONS")
              << QStringLiteral("Access-Control-Allow-Headers: Content-Type, Range")
              << QStringLiteral("Access-Control-Expose-Headers: Content-Length, Content-Range")
              << QStringLiteral("Vary: Origin");
    }
    for (const auto& [name, value] : extraHeaders)
        lines << name + QStringLiteral(": ") + value;
    // The two empty strings make the joined text end in "\r\n\r\n": the first break ends the last
    // header, the second is the blank line that closes the head.
    lines << QStringLiteral("Content-Length: %1").arg(contentLength) << QStringLiteral("Cache-Control: no-store")
          << QStringLiteral("Connection: close") << QString() << QString();
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

QByteArray jsonBody(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A plain string, number or null ends up here, and jsonReply() then sends a length of 0.
    return {};
}

QByteArray jsonReply(Status status, const std::optional<QString>& origin, const QJsonValue& value)
{
    // Serialized before the head because Content-Length needs its size in UTF-8 bytes, where "é"
    // counts as two.
    const QByteArray body = jsonBody(value);
    return responseHead(
               status, origin, { { QStringLiteral("Content-Type"), QStringLiteral("application/json") } }, body.size())
        + body;
}

} // namespace pixmoth::http
