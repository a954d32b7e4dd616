#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace pixmoth::http {

// A parsed request head. The body, the protocol version and the query are not kept.
struct Request {
    QString method; // exactly as sent
    QString path; // the target up to its first "?", not percent-decoded
    QHash<QString, QString> headers; // lower-cased names, trimmed values

    std::optional<QString> header(const QString& lowerCaseName) const;
    bool operator==(const Request&) const = default;
};

// The request in bytes once they hold a complete, well-formed head; nothing otherwise.
std::optional<Request> parse(const QByteArray& bytes);

} // namespace pixmoth::http
