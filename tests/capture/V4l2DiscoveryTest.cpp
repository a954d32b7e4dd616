/*
 * Drives V4l2Discovery with a fake node watcher, a recorded probe and a hand-advanced scheduler,
 * so hot-plug and polling run without devices or real waiting. A test plugs nodes into the
 * watcher, hands it to the discovery together with the probe, then edits the recorded fixtures or
 * the plugged nodes and compares the added and removed signals with the listed names. The probe
 * looks its fixture up afresh on every call, so an edit to the map shows at the next probe, and it
 * counts its calls so that a test can show that none happened.
 */
#include "capture/v4l2/V4l2Discovery.h"

#include "V4l2CtlText.h"
#include "support/ManualJobScheduler.h"
#include "support/TestSupport.h"

#include <QHash>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pixmoth::capture;
using namespace pixmoth::capture::v4l2;
using namespace pixmoth::test;

namespace {

// Stands in for udev: the test plugs and unplugs nodes.
class StandInNodeWatcher final : public VideoNodeWatcher {
public:
    std::vector<DeviceKeys> nodes() override { return m_nodes; }
    void plug(DeviceKeys keys)
    {
        // The list changes before the signal goes out, so a slot that calls nodes() already sees
        // the new node.
        m_nodes.push_back(std::move(keys));
        Q_EMIT nodesChanged();
    }
    void unplug(const QString& node)
    {
        // Removes every entry with this node name; the signal follows even if none matched.
        std::erase_if(m_nodes, [&](const DeviceKeys& k) { return k.node == node; });
        Q_EMIT nodesChanged();
    }

private:
    std::vector<DeviceKeys> m_nodes;
};

// Stands in for the nodes themselves: each answers with a recorded fixture.
struct RecordedNodes {
    QHash<QString, QString> fixtureOf;
    int probes = 0;

    V4l2CapabilityProbe probe()
    {
        // The lambda keeps a pointer to this object, which must therefore stay in place and
        // outlive the discovery holding the probe. The tests declare it first, so it is destroyed
        // after the discovery.
        return [this](const QString& node) -> std::optional<V4l2Capabilities> {
            // Counted before the lookup, so asking about a node without a fixture counts too.
            ++probes;
            const auto fixture = fixtureOf.constFind(node);
            if (fixture == fixtureOf.constEnd())
                return std::nullopt;
            return v4l2Fixture(*fixture);
        };
    }
};

DeviceKeys keysFor(const char* node, const char* serial = "")
{
    DeviceKeys keys;
    keys.node = QString::fromLatin1(node);
    keys.serial = QString::fromLatin1(serial);
    return keys;
}

// Keeps the order of entries(), so comparing with a list checks the order as well.
QStringList names(const V4l2Discovery& discovery)
{
    QStringList list;
    for (const V4l2Entry& entry : discovery.entries())
        list << entry.localizedName;
    return list;
}

TEST(V4l2Discovery, NoticesALoopbackStartingAndStoppingToReceiveFrames)
{
    RecordedNodes recorded;
    recorded.fixtureOf = { { QStringLiteral("/dev/video0"), QStringLiteral("capture-card") },
        { QStringLiteral("/dev/video10"), QStringLiteral("loopback-exclusive-idle") } };
    auto watcher = std::make_unique<StandInNodeWatcher>();
    watcher->plug(keysFor("/dev/video0", "card-1"));
    watcher->plug(keysFor("/dev/video10"));
    StdoutCapture output;
    const auto jobs = std::make_shared<ManualJobScheduler>();
    const std::chrono::milliseconds poll{ 20 };
    V4l2Discovery discovery(std::move(watcher), recorded.probe(), poll, jobs);
    // The spies attach after construction, so the card found at the start is not counted and added
    // begins at 0.
    QSignalSpy added(&discovery, &V4l2Discovery::deviceAdded);
    QSignalSpy removed(&discovery, &V4l2Discovery::deviceRemoved);
    EXPECT_EQ(names(discovery), QStringList{ QStringLiteral("USB3 Video: USB3 Video") });

    // Fed between two polls: the next poll notices.
    recorded.fixtureOf[QStringLiteral("/dev/video10")] = QStringLiteral("loopback-exclusive-fed");
    // 19 ms of the 20 ms interval must change nothing; the 1 ms after it completes the interval
    // and the loopback appears.
    jobs->advance(poll - std::chrono::milliseconds(1));
    EXPECT_EQ(added.count(), 0);
    jobs->advance(std::chrono::milliseconds(1));
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(names(discovery), (QStringList{ QStringLiteral("USB3 Video: USB3 Video"), QStringLiteral("Phone") }));
    EXPECT_TRUE(
        output.waitFor(QStringLiteral("[Capture] Loopback device \"Phone\" (/dev/video10) is receiving frames")));
    EXPECT_EQ(removed.count(), 0);

    // The node now answers as a shared loopback rather than the exclusive one it began as. Idle in
    // either form means not listed.
    recorded.fixtureOf[QStringLiteral("/dev/video10")] = QStringLiteral("loopback-shared-idle");
    jobs->advance(poll);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(names(discovery), QStringList{ QStringLiteral("USB3 Video: USB3 Video") });
    EXPECT_TRUE(
        output.waitFor(QStringLiteral("[Capture] Loopback device \"Phone\" (/dev/video10) stopped receiving frames")));
    EXPECT_EQ(added.count(), 1);
}

TEST(V4l2Discovery, FollowsHotPlugAndPollsOnlyWhileALoopbackExists)
{
    RecordedNodes recorded;
    recorded.fixtureOf = { { QStringLiteral("/dev/video0"), QStringLiteral("webcam") },
        { QStringLiteral("/dev/video2"), QStringLiteral("capture-card") },
        { QStringLiteral("/dev/video3"), QStringLiteral("capture-card-metadata") } };
    auto owned = std::make_unique<StandInNodeWatcher>();
    // Taken before the move, because the test still plugs and unplugs through it. It is valid only
    // while the discovery keeps the watcher.
    StandInNodeWatcher* watcher = owned.get();
    watcher->plug(keysFor("/dev/video0", "cam"));
    const auto jobs = std::make_shared<ManualJobScheduler>();
    V4l2Discovery discovery(std::move(owned), recorded.probe(), std::chrono::milliseconds(10), jobs);
    QSignalSpy added(&discovery, &V4l2Discovery::deviceAdded);
    QSignalSpy removed(&discovery, &V4l2Discovery::deviceRemoved);

    watcher->plug(keysFor("/dev/video2", "card"));
    watcher->plug(keysFor("/dev/video3", "card"));
    // Two nodes were plugged but one device was added: /dev/video3 answers with the card's
    // metadata fixture and gets no entry of its own.
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(names(discovery),
        (QStringList{ QStringLiteral("Integrated Camera: Integrated C"), QStringLiteral("USB3 Video: USB3 Video") }));

    // No loopback: nothing is asked between hot-plug events.
    const int probes = recorded.probes;
    // Ten intervals of 10 ms pass, so a single poll would already raise the count.
    jobs->advance(std::chrono::milliseconds(100));
    EXPECT_EQ(recorded.probes, probes);

    // The fixture goes first, so a probe set off by the unplug signal finds nothing at that node
    // either.
    recorded.fixtureOf.remove(QStringLiteral("/dev/video2"));
    watcher->unplug(QStringLiteral("/dev/video2"));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(names(discovery), QStringList{ QStringLiteral("Integrated Camera: Integrated C") });
}

} // namespace
