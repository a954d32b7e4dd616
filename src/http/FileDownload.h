#pragma once

#include "http/ConditionalRequest.h"
#include "http/Connection.h"

#include <QString>
#include <optional>

namespace pixmoth::http {

inline constexpr qint64 bodyChunkSize = 1048576;

// Answers a download of the file at `filePath` on the service's thread: 404 unless it is a
// non-empty regular file inside `saveFolder` that is not being recorded, 304 when the client's copy is this version, 416
// for a range past its end, else the head (with the version's validators) and the body in steps
// of at most one chunk, one step in flight at a time. A range is honoured only for the version
// an If-Range names; otherwise the whole file is sent.
struct FileRequest {
    QString filePath;
    QString saveFolder;
    QString unfinishedPath; // the file being recorded, never served; empty when none is
    std::optional<QString> range;
    Preconditions preconditions;
    std::optional<QString> origin;
};

void serveFile(const ConnectionPtr& connection, const FileRequest& request);

} // namespace pixmoth::http
