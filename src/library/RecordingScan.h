#pragma once

#include "library/Recording.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <string_view>

namespace pixmoth::library {

// Whether the file name's extension, lower-cased, is one the library lists ("mp4", "mov", "m4v").
bool hasRecordingExtension(std::string_view fileName);

// Why an entry named like a movie is not listed: the list holds only what can be served.
enum class LeftOutKind { notRegularFile, linkOutOfFolder, emptyFile, unreadableFile, nameNotUtf8 };

struct LeftOut {
    LeftOutKind kind;
    QString name; // as far as it can be shown
    bool operator==(const LeftOut&) const = default;
};

// What to say of a kind left out, once.
QString describeLeftOut(const LeftOut& leftOut);

// The newest `limit` movie files of the folder, newest first; equal dates keep listing order.
// Only non-empty regular files that this process may read and whose names are valid UTF-8
// count; a link counts as its target when that lies inside the folder. Hidden entries and the
// files at `passedOver` (under any name) are skipped. A folder that cannot be listed gives an
// empty list.
// `leftOut`, when given, gets the first entry of each kind that was left out.
QList<Recording> scanRecordings(
    const QString& folderPath, int limit, const QStringList& passedOver = {}, QList<LeftOut>* leftOut = nullptr);

} // namespace pixmoth::library
