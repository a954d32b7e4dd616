/*
 * Turns the raw bytes of a request into a Request, or nothing if the head is incomplete or
 * malformed. parse() decodes everything before the first blank line, reads method and path from
 * the first line and fills the header map from the rest, which header() later searches.
 */
#include "http/Request.h"

#include "http/StrictUtf8.h"

#include <QStringList>

namespace pixmoth::http {

std::optional<QString> Request::header(const QString& lowerCaseName) const
{
    const auto it = headers.constFind(lowerCaseName);
    if (it == headers.constEnd())
        return std::nullopt;
    return it.value();
}

std::optional<Request> parse(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;

    const std::optional<QString> decoded = decodeUtf8Strictly(QByteArrayView(bytes.constData(), end));
    if (!decoded)
        return std::nullopt;
    const QString& head = *decoded;

    const QStringList lines = head.split(QStringLiteral("\r\n"));
    const QStringList words = lines.constFirst().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return std::nullopt;

    Request request;
    request.method = words[0];
    const qsizetype query = words[1].indexOf(QLatin1Char('?'));
    // "/a?b=1" becomes "/a"; a target without "?" is taken whole.
    request.path = query < 0 ? words[1] : words[1].left(query);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        // Only the first colon splits, so "Host: localhost:7777" keeps its port in the value. A
        // repeated name overwrites the earlier value.
        request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return request;
}

} // namespace pixmoth::http
