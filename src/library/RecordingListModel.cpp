/*
 * Keeps a copy of the library's items as rows and turns each difference into the matching row
 * signal, so views only hear about what changed. The rows stay as views last saw them until
 * syncItems compares them with the library; durations are not copied but looked up at each data
 * call. The library therefore changes its own lists and hashes first and calls syncItems,
 * durationChanged or thumbnailChanged afterwards. A revision number per URL tells whether a row
 * has a thumbnail source.
 */
#include "library/RecordingListModel.h"

#include "library/RecordingsLibrary.h"
#include "library/ThumbnailImageProvider.h"

#include <QFileInfo>
#include <QSet>

namespace pixmoth::library {

RecordingListModel::RecordingListModel(const RecordingsLibrary& library, QObject* parent)
    : QAbstractListModel(parent)
    , m_library(library)
{
}

int RecordingListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordingListModel::data(const QModelIndex& index, int role) const
{
    // Rejects a row outside the list too, so the at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Recording& recording = m_rows.at(index.row());
    switch (role) {
    case UrlRole:
        return recording.url;
    case Qt::DisplayRole:
    case NameRole:
        return recording.url.fileName();
    case BaseNameRole:
        // Only the last suffix is cut: "trip.day1.mp4" gives "trip.day1".
        return QFileInfo(recording.url.fileName()).completeBaseName();
    case DateRole:
        return recording.date;
    case SizeRole:
        return recording.size;
    case DurationRole:
        return m_library.durations().value(recording.url, 0.0);
    case HasDurationRole:
        return m_library.durations().contains(recording.url);
    case ThumbnailSourceRole: {
        const auto revision = m_thumbnailRevisions.constFind(recording.url);
        return revision == m_thumbnailRevisions.cend() ? QUrl()
                                                       : ThumbnailImageProvider::sourceFor(recording.url, *revision);
    }
    case HasThumbnailRole:
        return m_thumbnailRevisions.contains(recording.url);
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordingListModel::roleNames() const
{
    return {
        { UrlRole, "url" },
        { NameRole, "name" },
        { BaseNameRole, "baseName" },
        { DateRole, "date" },
        { SizeRole, "size" },
        { DurationRole, "duration" },
        { HasDurationRole, "hasDuration" },
        { ThumbnailSourceRole, "thumbnailSource" },
        { HasThumbnailRole, "hasThumbnail" },
    };
}

void RecordingListModel::syncItems()
{
    const QList<Recording>& target = m_library.items();
    QSet<QUrl> wanted;
    wanted.reserve(target.size());
    for (const Recording& recording : target)
        wanted.insert(recording.url);

    // Drop the rows that left, in contiguous runs from the end.
    for (int row = int(m_rows.size()) - 1; row >= 0;) {
        // Working from the end keeps the lower row numbers valid after each removal. With rows A B
        // C D and A, D wanted, D stays, then B and C go in one step as rows 1 to 2.
        if (wanted.contains(m_rows.at(row).url)) {
            --row;
            continue;
        }
        const int last = row;
        while (row >= 0 && !wanted.contains(m_rows.at(row).url))
            --row;
        beginRemoveRows({}, row + 1, last);
        m_rows.remove(row + 1, last - row);
        endRemoveRows();
    }

    QSet<QUrl> present;
    present.reserve(m_rows.size());
    for (const Recording& recording : std::as_const(m_rows))
        present.insert(recording.url);

    // Every remaining row is wanted: place each target at its position by a move or an insert.
    for (int i = 0; i < int(target.size()); ++i) {
        const Recording& recording = target.at(i);
        // Rows before i already match the target here; each pass extends that by one row or one
        // inserted run.
        if (i < int(m_rows.size()) && m_rows.at(i).url == recording.url) {
            updateRow(i, recording);
            continue;
        }
        if (present.contains(recording.url)) {
            // With unique URLs, a present one that is not at i must sit further down, as the rows
            // above are already placed.
            int from = i + 1;
            while (m_rows.at(from).url != recording.url)
                ++from;
            beginMoveRows({}, from, from, {}, i);
            m_rows.move(from, i);
            endMoveRows();
            updateRow(i, recording);
            continue;
        }
        // Neighbouring newcomers share one insert. For rows A D and target A B C D, i is 1 and end
        // becomes 3, so rows 1 to 2 are inserted; i is then set to 2 and the loop goes on at D.
        int end = i + 1;
        while (end < int(target.size()) && !present.contains(target.at(end).url))
            ++end;
        beginInsertRows({}, i, end - 1);
        for (int j = i; j < end; ++j) {
            m_rows.insert(j, target.at(j));
            present.insert(target.at(j).url);
        }
        endInsertRows();
        i = end - 1;
    }

    // Only reachable if the items held one URL twice.
    if (m_rows.size() > target.size()) {
        beginRemoveRows({}, int(target.size()), int(m_rows.size()) - 1);
        m_rows.resize(target.size());
        endRemoveRows();
    }
}

void RecordingListModel::updateRow(int row, const Recording& recording)
{
    Recording& current = m_rows[row];
    if (current == recording)
        return;
    current = recording;
    const QModelIndex changed = index(row);
    // Callers pass a recording with the row's own URL, so the date and size are all that can
    // differ.
    Q_EMIT dataChanged(changed, changed, { DateRole, SizeRole });
}

void RecordingListModel::durationChanged(const QUrl& url)
{
    const int row = rowOf(url);
    if (row < 0)
        return;
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, { DurationRole, HasDurationRole });
}

void RecordingListModel::thumbnailChanged(const QUrl& url)
{
    // The revision is kept even for a URL without a row, so it comes before the row lookup. One
    // counter serves all files and is not reset: a picture that is removed and made again gets a
    // source no view has cached.
    if (m_library.thumbnails().contains(url))
        m_thumbnailRevisions.insert(url, m_nextRevision++);
    else
        m_thumbnailRevisions.remove(url);
    const int row = rowOf(url);
    if (row < 0)
        return;
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, { ThumbnailSourceRole, HasThumbnailRole });
}

int RecordingListModel::rowOf(const QUrl& url) const
{
    for (int row = 0; row < int(m_rows.size()); ++row)
        if (m_rows.at(row).url == url)
            return row;
    return -1;
}

} // namespace pixmoth::library
