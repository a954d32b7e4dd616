/*
 * Turns the device setting into live device objects and keeps them in step with its text. An
 * inline setting is parsed once, in the constructor; a file is parsed there and again after
 * watcher events, once the settle delay has passed. Both paths end in apply(), which matches
 * entries to existing objects by ID, so a device that stays listed keeps its object.
 */
#include "capture/synthetic/SyntheticDeviceList.h"

#include "capture/gst/CaptureLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace pixmoth::capture::synthetic {

namespace {

constexpr std::chrono::milliseconds settleDelay{ 60 };

} // namespace

SyntheticDeviceList::SyntheticDeviceList(
    const QString& setting, std::shared_ptr<core::JobScheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_settle(std::move(scheduler))
{
    if (!setting.startsWith(QLatin1Char('@'))) {
        apply(parseSyntheticDeviceEntries(setting, QLatin1Char(';')));
        return;
    }
    m_path = QFileInfo(setting.mid(1).trimmed()).absoluteFilePath();
    // Watching the folder as well catches editors that replace the file instead of writing it.
    const auto settle = [this] { m_settle.start(settleDelay, [this] { readFile(); }); };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, settle);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, settle);
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher.addPath(folder))
        gst::printCaptureLine(
            QStringLiteral("Cannot watch the folder of the synthetic devices file \"%1\"").arg(m_path));
    readFile();
}

SyntheticDeviceList::~SyntheticDeviceList() = default;

void SyntheticDeviceList::watchFile()
{
    // QFileSystemWatcher drops a file that was deleted or replaced, so each read adds the path
    // again unless it is still watched.
    if (QFileInfo::exists(m_path) && !m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
}

void SyntheticDeviceList::readFile()
{
    // Watch before reading, so that a write landing between the two steps still raises an event.
    watchFile();
    QFile file(m_path);
    QString text;
    if (file.open(QIODevice::ReadOnly)) {
        text = QString::fromUtf8(file.readAll());
        m_reportedUnreadable = false;
    } else if (!m_reportedUnreadable) {
        // A missing file is a list with no devices; say so once until it is back.
        gst::printCaptureLine(
            QStringLiteral("Cannot read the synthetic devices file \"%1\": %2").arg(m_path, file.errorString()));
        m_reportedUnreadable = true;
    }
    // A CRLF line end becomes two newlines; the blank entry between them is ignored by the parser.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    apply(parseSyntheticDeviceEntries(text, QLatin1Char('\n')));
}

void SyntheticDeviceList::apply(const SyntheticDeviceEntries& parsed)
{
    for (const QString& entry : parsed.malformed) {
        // The set is not cleared, so an entry that stays malformed is printed once, not at each
        // reread.
        if (m_reported.contains(entry))
            continue;
        m_reported.insert(entry);
        gst::printCaptureLine(
            QStringLiteral("Skipping malformed synthetic device entry \"%1\" (expected NAME=WIDTHxHEIGHT@FPS)")
                .arg(entry));
    }

    std::vector<std::shared_ptr<SyntheticCaptureDevice>> next;
    int connected = 0;
    for (const SyntheticDeviceEntry& description : parsed.devices) {
        // The ID comes from the name alone: "Cam=640x480@30" edited to "Cam=1280x720@30" updates
        // the same object, while a new name is one disconnect and one connect.
        const QString id = description.uniqueID();
        auto known
            = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d->uniqueID() == id; });
        if (known != m_devices.end()) {
            if (!((*known)->description() == description))
                (*known)->updateDescription(description);
            next.push_back(*known);
            // Erase last, as it invalidates `known`; what then remains in m_devices has no entry.
            m_devices.erase(known);
        } else {
            next.push_back(std::make_shared<SyntheticCaptureDevice>(description));
            ++connected;
        }
    }
    // What is left was removed from the list.
    const auto disconnected = m_devices.size();
    for (const auto& gone : m_devices)
        gone->disconnect();
    m_devices = std::move(next);

    // Signals wait until m_devices holds the new list, so a slot that calls devices() sees the
    // final state.
    for (std::size_t i = 0; i < disconnected; ++i)
        Q_EMIT deviceDisconnected();
    for (int i = 0; i < connected; ++i)
        Q_EMIT deviceConnected();
}

} // namespace pixmoth::capture::synthetic
