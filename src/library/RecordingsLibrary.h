#pragma once

#include "core/DelayedJob.h"
#include "library/Recording.h"

#include <QAbstractItemModel>
#include <QFileSystemWatcher>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <memory>

namespace pixmoth::library {

class MediaDetailsLoader;
class RecordingListModel;

// The movie files of the save folder, newest first, at most 40, with a thumbnail and a
// duration per file once known. The folder last refreshed is watched: files added, removed or
// renamed by others show up shortly after.
class RecordingsLibrary : public QObject {
    Q_OBJECT
    // For views: a list model keyed by URL (roles: url, name, baseName, date, size, duration,
    // hasDuration, thumbnailSource, hasThumbnail), so rows survive detail updates.
    Q_PROPERTY(QAbstractItemModel* model READ model CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)

public:
    static constexpr int maximumItems = 40;
    // How long the folder must stay unchanged before it is scanned again.
    static constexpr std::chrono::milliseconds changeSettleDelay{ 250 };

    // The production library: details over GStreamer.
    explicit RecordingsLibrary(QObject* parent = nullptr);
    RecordingsLibrary(std::shared_ptr<MediaDetailsLoader> loader,
        std::shared_ptr<core::JobScheduler> scheduler = core::mainThreadScheduler(), QObject* parent = nullptr);
    ~RecordingsLibrary() override;

    const QList<Recording>& items() const { return m_items; }
    const QHash<QUrl, QImage>& thumbnails() const { return m_thumbnails; }
    const QHash<QUrl, double>& durations() const { return m_durations; }
    int count() const { return int(m_items.size()); }
    QAbstractItemModel* model() const;
    RecordingListModel* listModel() const { return m_model.get(); }

    Q_INVOKABLE void refresh(const QUrl& folder);
    // The file being recorded: never listed, as it cannot be served yet. Setting it lists again.
    void setUnfinishedFile(const QUrl& url);
    // The folder the list shows; empty before the first refresh.
    QUrl folder() const { return m_folder; }
    // Moves the file to the Trash and drops its record; a file that cannot be moved keeps its
    // record, and the reason is printed.
    void trash(const Recording& recording);
    // For views: trashes the listed recording with this URL; other URLs are ignored.
    Q_INVOKABLE void trashURL(const QUrl& url);

Q_SIGNALS:
    void itemsChanged();
    void thumbnailsChanged();
    void durationsChanged();

private:
    void loadDetails(const Recording& recording);
    bool needsDetails(const Recording& recording) const;
    void watch(const QString& path);

    QUrl m_folder;
    QUrl m_unfinishedFile;
    // Kinds of entries left out that were reported for this folder: one line each.
    QSet<int> m_reportedLeftOut;
    QFileSystemWatcher m_watcher;
    // A copy of many files changes the folder many times; one scan follows the burst.
    core::DelayedJob m_changeSettle;
    std::shared_ptr<MediaDetailsLoader> m_loader;
    QList<Recording> m_items;
    QHash<QUrl, QImage> m_thumbnails;
    QHash<QUrl, double> m_durations;
    // The listing a thumbnail was made from: a file that changed since (a recording read while
    // it was still being written) is loaded again.
    QHash<QUrl, Recording> m_detailsMadeFrom;
    // Files whose load has not ended yet: a refresh meanwhile starts no second one.
    QSet<QUrl> m_pendingDetails;
    std::unique_ptr<RecordingListModel> m_model;
};

} // namespace pixmoth::library
