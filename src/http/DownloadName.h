#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace pixmoth::http {

inline constexpr int maximumDownloadNameBytes = 255;

// The file name of a download path ("/recordings/" + name), percent-decoded; empty when the
// escapes or the decoded bytes are invalid.
QString downloadName(const QString& path);

// "%XX" escapes decoded; nothing for a stray or incomplete escape or bytes that are not UTF-8.
std::optional<QString> percentDecoded(const QByteArray& text);

// The local path of the named file directly inside the save folder, or nothing when the name
// must be refused with 404.
std::optional<QString> downloadFilePath(const QString& name, const QUrl& saveDirectory);

// "video/quicktime" for ".mov" in any case, "video/mp4" otherwise.
QString contentTypeForName(const QString& name);

} // namespace pixmoth::http
