/*
 * Keeps the list of usable V4L2 devices current and signals when it changes. A hot-plug event
 * makes rescan ask every node, while a repeating delayed job makes pollLoopbacks ask only the
 * loopback ones; both hand a complete node list to update. That method stores the nodes, keeps the
 * polling going or stops it, and compares new entries with old ones by uniqueID to decide which
 * signals to send.
 */
#include "capture/v4l2/V4l2Discovery.h"

#include "core/DiagnosticLine.h"

#include <algorithm>

namespace pixmoth::capture::v4l2 {

namespace {

bool listsID(const std::vector<V4l2Entry>& entries, const QString& uniqueID)
{
    return std::any_of(entries.begin(), entries.end(), [&](const V4l2Entry& e) { return e.uniqueID == uniqueID; });
}

} // namespace

V4l2Discovery::V4l2Discovery(std::unique_ptr<VideoNodeWatcher> watcher, V4l2CapabilityProbe probe,
    std::chrono::milliseconds pollInterval, std::shared_ptr<core::JobScheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_watcher(std::move(watcher))
    , m_probe(std::move(probe))
    , m_pollInterval(pollInterval)
    , m_poll(std::move(scheduler))
{
    connect(m_watcher.get(), &VideoNodeWatcher::nodesChanged, this, &V4l2Discovery::rescan);
    // Nothing can be connected to the signals yet, so the result of this first scan is seen
    // through entries() alone.
    rescan();
}

void V4l2Discovery::schedulePoll()
{
    m_poll.start(m_pollInterval, [this] {
        // The next one first: a poll that finds no loopback left stops it.
        schedulePoll();
        pollLoopbacks();
    });
}

void V4l2Discovery::rescan()
{
    std::vector<V4l2Node> nodes;
    for (const DeviceKeys& keys : m_watcher->nodes())
        if (auto capabilities = m_probe(keys.node))
            nodes.push_back({ keys, std::move(*capabilities) });
    update(std::move(nodes));
}

void V4l2Discovery::pollLoopbacks()
{
    std::vector<V4l2Node> nodes = m_nodes;
    for (V4l2Node& node : nodes) {
        if (!isLoopback(node.capabilities))
            continue;
        // A probe that gives nothing leaves the node with its last answer; dropping nodes is left
        // to rescan.
        if (auto capabilities = m_probe(node.keys.node))
            node.capabilities = std::move(*capabilities);
    }
    update(std::move(nodes));
}

void V4l2Discovery::update(std::vector<V4l2Node> nodes)
{
    std::vector<V4l2Entry> entries = v4l2Entries(nodes);
    // Looks at the nodes, not the entries: a loopback that nobody feeds has no entry, yet it must
    // be polled to notice when feeding starts.
    const bool anyLoopback
        = std::any_of(nodes.begin(), nodes.end(), [](const V4l2Node& n) { return isLoopback(n.capabilities); });
    m_nodes = std::move(nodes);
    // During a poll the next one is already pending and is left alone, and a rescan between two
    // polls does not push the next one back.
    if (anyLoopback && !m_poll.isPending())
        schedulePoll();
    else if (!anyLoopback)
        m_poll.stop();
    if (entries == m_entries)
        return;

    bool removed = false;
    for (const V4l2Entry& old : m_entries) {
        if (listsID(entries, old.uniqueID))
            continue;
        removed = true;
        if (old.loopback)
            core::printDiagnostic(QStringLiteral("[Capture] Loopback device \"%1\" (%2) stopped receiving frames")
                                      .arg(old.localizedName, old.node));
    }
    bool added = false;
    for (const V4l2Entry& entry : entries) {
        const auto old = std::find_if(
            m_entries.begin(), m_entries.end(), [&](const V4l2Entry& e) { return e.uniqueID == entry.uniqueID; });
        // A device whose modes changed (a loopback fed another size) counts as newly added.
        added = added || old == m_entries.end() || *old != entry;
        if (old == m_entries.end() && entry.loopback)
            core::printDiagnostic(QStringLiteral("[Capture] Loopback device \"%1\" (%2) is receiving frames")
                                      .arg(entry.localizedName, entry.node));
    }
    // The new list is in place before the signals go out, so a slot that reads entries() sees it.
    // Several changes at once give at most one signal of each kind, removal first.
    m_entries = std::move(entries);
    if (removed)
        Q_EMIT deviceRemoved();
    if (added)
        Q_EMIT deviceAdded();
}

} // namespace pixmoth::capture::v4l2
