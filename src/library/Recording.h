#pragma once

#include <QDateTime>
#include <QUrl>

namespace pixmoth::library {

// One movie file in the save folder.
struct Recording {
    QUrl url;
    QDateTime date; // content modification date; distantPast() when unreadable
    qint64 size = 0;

    bool operator==(const Recording&) const = default;

    static QDateTime distantPast() { return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).addYears(-2000); }
};

} // namespace pixmoth::library
