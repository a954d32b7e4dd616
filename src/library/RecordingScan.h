#pragma once

#include "library/Recording.h"

#include <QList>
#include <QString>
#include <string_view>

namespace pixmoth::library {

// Whether the file name's extension, lower-cased, is one the library lists ("mp4", "mov", "m4v").
bool hasRecordingExtension(std::string_view fileName);

// The newest `limit` movie files of the folder, newest first; equal dates keep listing order.
// Only regular files count, a link by its target; hidden entries are skipped; a regular file
// whose attributes cannot be read gets the distant past and size 0; a folder that cannot be
// listed gives an empty list.
QList<Recording> scanRecordings(const QString& folderPath, int limit);

} // namespace pixmoth::library
