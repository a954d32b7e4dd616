#pragma once

#include "library/Recording.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QUrl>

namespace pixmoth::library {

class RecordingsLibrary;

// The library's items for list views, one row per URL. Rows are moved, inserted, removed and
// updated in place rather than reset, so delegates keep their state across refreshes.
class RecordingListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        UrlRole = Qt::UserRole + 1,
        NameRole, // file name with its extension
        BaseNameRole, // file name without its extension
        DateRole,
        SizeRole,
        DurationRole, // seconds, 0 while unknown
        HasDurationRole,
        ThumbnailSourceRole, // "image://thumbnails/..." once a thumbnail exists, else empty
        HasThumbnailRole,
    };
    Q_ENUM(Role)

    explicit RecordingListModel(const RecordingsLibrary& library, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Follows the library's items with the fewest row changes.
    void syncItems();
    void durationChanged(const QUrl& url);
    // Gives the row a new thumbnail source, so views load the new picture.
    void thumbnailChanged(const QUrl& url);

    int rowOf(const QUrl& url) const;

private:
    void updateRow(int row, const Recording& recording);

    const RecordingsLibrary& m_library;
    QList<Recording> m_rows;
    QHash<QUrl, quint64> m_thumbnailRevisions;
    quint64 m_nextRevision = 1;
};

} // namespace pixmoth::library
