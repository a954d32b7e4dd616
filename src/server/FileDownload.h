#pragma once

#include "server/Connection.h"

#include <QString>
#include <optional>

namespace pixmoth::http {

inline constexpr qint64 bodyChunkSize = 1048576;

// Answers a download of the file at `filePath` on the service's thread: 404 unless it is a
// non-empty regular file inside `saveFolder`, 416 for a range past its end, else the head and
// the body in steps of at most one chunk, one step in flight at a time.
void serveFile(const ConnectionPtr& connection, const QString& filePath, const QString& saveFolder,
    const std::optional<QString>& range, const std::optional<QString>& origin);

} // namespace pixmoth::http
