#pragma once

#include <QString>
#include <optional>
#include <sys/stat.h>

namespace pixmoth::http {

// What a download tells a client about the file's version, so that a resumed or repeated
// download can tell whether the file is still the one it has part of.
struct FileVersion {
    QString entityTag; // strong, quoted: from inode, size and modification time
    QString lastModified; // IMF-fixdate of the modification time
    qint64 modifiedSeconds = 0; // since 1970, UTC
    qint64 modifiedNanoseconds = 0; // within that second
};

FileVersion fileVersionOf(const struct stat& info);

// The request's validators, by their lower-cased header names.
struct Preconditions {
    std::optional<QString> ifNoneMatch;
    std::optional<QString> ifModifiedSince;
    std::optional<QString> ifRange;
};

// Whether a GET is answered 304 Not Modified: If-None-Match when present, else If-Modified-Since.
bool isNotModified(const Preconditions& request, const FileVersion& version);

// Whether a Range may be honoured: true without If-Range; with it, only when it names this
// version (a strong tag that is ours, or our exact date on a file modified a second before `now`).
bool rangeMayApply(const Preconditions& request, const FileVersion& version, qint64 nowSeconds);

// An HTTP-date in any of its three forms, as seconds since 1970 UTC.
std::optional<qint64> parseHttpDate(const QString& text);
QString formatHttpDate(qint64 secondsSinceEpoch);

} // namespace pixmoth::http
