/*
 * Keeps the recordings of one folder together with their thumbnails and durations. refresh() scans
 * the folder, brings the model in line and starts a load for items whose details are missing or
 * out of date; the loader's handlers later fill the two hashes by URL. A change in the watched
 * folder leads back to refresh() after a delay. In each case the data is changed first, then the
 * model is told, then the signal is emitted.
 */
#include "library/RecordingsLibrary.h"

#include "core/DiagnosticLine.h"
#include "library/FileTrash.h"
#include "library/GstMediaDetailsLoader.h"
#include "library/RecordingListModel.h"
#include "library/RecordingScan.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace pixmoth::library {

RecordingsLibrary::RecordingsLibrary(QObject* parent)
    : RecordingsLibrary(std::make_shared<GstMediaDetailsLoader>(), core::mainThreadScheduler(), parent)
{
}

RecordingsLibrary::RecordingsLibrary(
    std::shared_ptr<MediaDetailsLoader> loader, std::shared_ptr<core::JobScheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_changeSettle(std::move(scheduler))
    , m_loader(std::move(loader))
    , m_model(std::make_unique<RecordingListModel>(*this))
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
        [this] { m_changeSettle.start(changeSettleDelay, [this] { refresh(m_folder); }); });
}

RecordingsLibrary::~RecordingsLibrary() = default;

QAbstractItemModel* RecordingsLibrary::model() const
{
    return m_model.get();
}

void RecordingsLibrary::refresh(const QUrl& folder)
{
    if (folder != m_folder)
        m_reportedLeftOut.clear();
    m_folder = folder;
    // Watching starts before the scan, so a file added in between still triggers another one.
    watch(folder.isLocalFile() ? folder.toLocalFile() : QString());
    QStringList passedOver;
    if (m_unfinishedFile.isLocalFile())
        passedOver << m_unfinishedFile.toLocalFile();
    QList<LeftOut> leftOut;
    m_items = folder.isLocalFile() ? scanRecordings(folder.toLocalFile(), maximumItems, passedOver, &leftOut)
                                   : QList<Recording>();
    for (const LeftOut& entry : std::as_const(leftOut)) {
        if (!m_reportedLeftOut.contains(int(entry.kind))) {
            m_reportedLeftOut.insert(int(entry.kind));
            core::printDiagnostic(describeLeftOut(entry));
        }
    }
    m_model->syncItems();
    Q_EMIT itemsChanged();

    for (const Recording& recording : std::as_const(m_items))
        if (needsDetails(recording))
            loadDetails(recording);
}

void RecordingsLibrary::setUnfinishedFile(const QUrl& url)
{
    if (url == m_unfinishedFile)
        return;
    m_unfinishedFile = url;
    if (!m_folder.isEmpty())
        refresh(m_folder);
}

// True as well for a file whose thumbnail failed, so each refresh tries it again. A file that grew
// from 5 to 9 MB differs from the Recording its thumbnail was made from, and is loaded anew.
bool RecordingsLibrary::needsDetails(const Recording& recording) const
{
    // A load still pending answers for this file; it is taken up again when it ends.
    return !m_pendingDetails.contains(recording.url)
        && (!m_thumbnails.contains(recording.url) || m_detailsMadeFrom.value(recording.url) != recording);
}

void RecordingsLibrary::watch(const QString& path)
{
    // The watch ends by itself when the folder goes away; a later refresh sets it up again.
    const QStringList watched = m_watcher.directories();
    // The watcher drops a folder that was deleted, so an equal path here means the watch is still
    // live.
    if (watched.size() == 1 && watched.front() == path)
        return;
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    if (!path.isEmpty() && QFileInfo(path).isDir())
        m_watcher.addPath(path);
}

void RecordingsLibrary::trash(const Recording& recording)
{
    // A file that could not be moved stays listed: its row must not vanish while it is still there.
    if (const auto error = moveToTrash(recording.url.toLocalFile())) {
        core::printDiagnostic(
            QStringLiteral("[Library] Cannot move %1 to the Trash: %2").arg(recording.url.toLocalFile(), *error));
        return;
    }

    m_items.removeIf([&recording](const Recording& item) { return item == recording; });
    m_model->syncItems();
    Q_EMIT itemsChanged();

    m_thumbnails.remove(recording.url);
    m_detailsMadeFrom.remove(recording.url);
    m_model->thumbnailChanged(recording.url);
    Q_EMIT thumbnailsChanged();
    m_durations.remove(recording.url);
    m_model->durationChanged(recording.url);
    Q_EMIT durationsChanged();
}

void RecordingsLibrary::trashURL(const QUrl& url)
{
    const auto found
        = std::find_if(m_items.cbegin(), m_items.cend(), [&url](const Recording& item) { return item.url == url; });
    // Passes a copy: trash() removes the item from m_items, yet still needs its URL afterwards.
    if (found != m_items.cend())
        trash(Recording(*found));
}

void RecordingsLibrary::loadDetails(const Recording& recording)
{
    if (!m_loader)
        return;
    const QUrl url = recording.url;
    // Set before load() and cleared by the thumbnail handler, the later of the two to run.
    m_pendingDetails.insert(url);
    m_loader->load(
        url, this,
        [this, url](std::optional<double> seconds) {
            // An unknown, infinite or NaN duration leaves the one already stored.
            if (!seconds || !std::isfinite(*seconds))
                return;
            m_durations.insert(url, *seconds);
            m_model->durationChanged(url);
            Q_EMIT durationsChanged();
        },
        [this, url, recording](const QImage& thumbnail) {
            m_pendingDetails.remove(url);
            if (!thumbnail.isNull()) {
                m_thumbnails.insert(url, thumbnail);
                // Keeps the listing as it was when the load began, so a change during the load
                // still shows as a difference.
                m_detailsMadeFrom.insert(url, recording);
                m_model->thumbnailChanged(url);
                Q_EMIT thumbnailsChanged();
            }
            // A refresh that saw the file change while this load ran left it to this moment.
            const auto listed = std::find_if(
                m_items.cbegin(), m_items.cend(), [&url](const Recording& item) { return item.url == url; });
            // The comparison with recording prevents a loop: a file whose thumbnail fails still
            // needs details, and would otherwise be loaded over and over. Another load starts just
            // when the size or date differs from what this one began with.
            if (listed != m_items.cend() && *listed != recording && needsDetails(*listed))
                loadDetails(Recording(*listed));
        });
}

} // namespace pixmoth::library
