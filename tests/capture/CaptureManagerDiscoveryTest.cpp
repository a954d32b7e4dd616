/*
 * Checks how the capture manager finds devices, keeps one selected and reports both. A scan asks
 * the scripted layer for muxed and for video devices, merges the two lists, drops cameras, then
 * updates the device list, the selection, the status message and the log. The table covers the
 * result of one scan; the tests after it cover when scans run and what happens to the selection
 * across them. Time moves only when a test advances the jobs object, and device events need a turn
 * of the Qt event loop, so the tests control both.
 */
#include "CaptureManagerTestSupport.h"
#include "capture/DeviceDiscovery.h"

#include <QSignalSpy>

using namespace pixmoth;
using namespace pixmoth::capture;
using namespace pixmoth::test;

namespace {

struct ScriptedDeviceFacts {
    QString id;
    QString name;
    QString model = QStringLiteral("iPhone15,2");
};

// Each call makes new objects, even for an ID used before. Tests rely on this to tell whether the
// manager kept an object or only its ID.
std::vector<CaptureDevicePtr> makeDevices(const std::vector<ScriptedDeviceFacts>& facts)
{
    std::vector<CaptureDevicePtr> devices;
    for (const auto& device : facts)
        devices.push_back(makeScriptedDevice(device.id, device.name, device.model));
    return devices;
}

// The status ends in the single character U+2026, not in three dots.
const QString ellipsis = QString(QChar(0x2026));

struct DiscoveryCase {
    const char* label;
    std::vector<ScriptedDeviceFacts> muxed;
    std::vector<ScriptedDeviceFacts> video;
    // In the order the manager must publish them; the first is also the one it must select.
    QStringList expectedIDs;
    // No device gives the looking text, one gives its name, and more give their number.
    QString expectedStatus;
    // The two lists as found, then the merged one. Names are quoted, with quotes and backslashes
    // escaped, in these lines only: the status shows them as they are.
    QStringList expectedLines;
};

using DiscoveryTable = CaptureManagerTableTest<DiscoveryCase>;

} // namespace

TEST_P(DiscoveryTable, MergesFiltersPublishesLogsAndReportsStatus)
{
    const DiscoveryCase& c = GetParam();
    const auto muxed = makeDevices(c.muxed);
    const auto video = makeDevices(c.video);
    // Set before makeManager(), which also brings about the first scan.
    layer->setMuxedDevices(muxed);
    layer->setVideoDevices(video);

    // Begins before the manager is made, so that the lines of the first scan are caught.
    StdoutCapture out;
    makeManager();
    // Drops the empty piece after the last line break.
    const QStringList lines = out.take().split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    EXPECT_EQ(deviceTexts(manager->devices(), &CaptureDevice::uniqueID), c.expectedIDs);
    EXPECT_EQ(manager->statusMessage(), c.expectedStatus);
    if (c.expectedIDs.isEmpty()) {
        EXPECT_EQ(manager->selectedDevice(), nullptr);
        EXPECT_FALSE(manager->hasSelectedDevice());
    } else {
        ASSERT_NE(manager->selectedDevice(), nullptr);
        // Compares the objects, not only their IDs.
        EXPECT_EQ(manager->selectedDevice(), manager->devices().front());
        EXPECT_EQ(manager->selectedDeviceID(), c.expectedIDs.front());
    }
    EXPECT_EQ(lines, c.expectedLines);

    // A device found by both sessions keeps the muxed object and its place.
    for (const auto& device : manager->devices()) {
        const auto inMuxed = std::find_if(
            muxed.begin(), muxed.end(), [&](const auto& d) { return d->uniqueID() == device->uniqueID(); });
        if (inMuxed != muxed.end()) {
            EXPECT_EQ(device, *inMuxed);
        }
    }
}

// In the dedupe row the muxed list is a, b and the video list c, b, a. The muxed devices come
// first and only c is added, giving a, b, c; the video entry's name "Beta (video)" shows up in the
// log of its own list alone. In the camera row, names that end in "camera" in any case are
// dropped, even "webcamera". "Camera Roll iPad" only begins with it and "iPhone camera " ends in a
// space, so both stay.
INSTANTIATE_TEST_SUITE_P(Rules, DiscoveryTable,
    ::testing::Values(DiscoveryCase{ "none", {}, {}, {}, QStringLiteral("Looking for devices") + ellipsis,
                          { QStringLiteral("[CMIO] Muxed devices: []"), QStringLiteral("[CMIO] Video external: []"),
                              QStringLiteral("[CMIO] Screen devices: []") } },
        DiscoveryCase{ "one", {}, { { "ipad", "iPad", "iPad13,4" } }, { "ipad" }, QStringLiteral("Found iPad"),
            { QStringLiteral("[CMIO] Muxed devices: []"),
                QStringLiteral("[CMIO] Video external: [\"iPad [iPad13,4]\"]"),
                QStringLiteral("[CMIO] Screen devices: [\"iPad\"]") } },
        DiscoveryCase{ "dedupe keeps the muxed place", { { "a", "Alpha", "M1" }, { "b", "Beta", "M2" } },
            { { "c", "Gamma", "M3" }, { "b", "Beta (video)", "M2v" }, { "a", "Alpha", "M1" } }, { "a", "b", "c" },
            QStringLiteral("Found 3 devices"),
            { QStringLiteral("[CMIO] Muxed devices: [\"Alpha [M1]\", \"Beta [M2]\"]"),
                QStringLiteral("[CMIO] Video external: [\"Gamma [M3]\", \"Beta (video) [M2v]\", \"Alpha [M1]\"]"),
                QStringLiteral("[CMIO] Screen devices: [\"Alpha\", \"Beta\", \"Gamma\"]") } },
        DiscoveryCase{ "camera suffix in any case", {},
            { { "cam1", "FaceTime HD Camera", "C" }, { "cam2", "Desk CAMERA", "C" }, { "cam3", "webcamera", "C" },
                { "roll", "Camera Roll iPad", "P" }, { "space", "iPhone camera ", "P" } },
            { "roll", "space" }, QStringLiteral("Found 2 devices"),
            { QStringLiteral("[CMIO] Muxed devices: []"),
                QStringLiteral("[CMIO] Video external: [\"FaceTime HD Camera [C]\", \"Desk CAMERA [C]\", "
                               "\"webcamera [C]\", \"Camera Roll iPad [P]\", \"iPhone camera  [P]\"]"),
                QStringLiteral("[CMIO] Screen devices: [\"Camera Roll iPad\", \"iPhone camera \"]") } },
        DiscoveryCase{ "quotes and backslashes are escaped", { { "q", "Say \"hi\"\\", "M\\1" } }, {}, { "q" },
            QStringLiteral("Found Say \"hi\"\\"),
            { QStringLiteral("[CMIO] Muxed devices: [\"Say \\\"hi\\\"\\\\ [M\\\\1]\"]"),
                QStringLiteral("[CMIO] Video external: []"),
                QStringLiteral("[CMIO] Screen devices: [\"Say \\\"hi\\\"\\\\\"]") } }),
    [](const auto& info) { return caseName(info); });

TEST_F(CaptureManagerTest, ConstructionScansOnlyWhenItsFirstScanFallsDue)
{
    addDevice(QStringLiteral("ipad"), QStringLiteral("iPad"));
    // Constructed directly instead of through makeManager(), so that the first scan is still
    // pending.
    manager = std::make_unique<CaptureManager>(layer, jobs);

    // Until that scan falls due, the manager must answer with empty values and must not touch the
    // layer.
    EXPECT_EQ(layer->discoveryCalls(), 0);
    EXPECT_TRUE(manager->devices().empty());
    EXPECT_FALSE(manager->hasSelectedDevice());
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Looking for devices") + ellipsis);
    EXPECT_FALSE(manager->isRunning());
    EXPECT_EQ(manager->frameSize(), QSizeF(0, 0));
    EXPECT_EQ(manager->refreshRate(), 0);
    EXPECT_EQ(manager->movieOutput(), nullptr);
    // The session exists from the start, before there is a device for it.
    ASSERT_NE(manager->session(), nullptr);

    jobs->advance(std::chrono::milliseconds(CaptureManager::firstRefreshDelayMs));
    // One scan makes two discovery calls, one for muxed and one for video devices. The counts in
    // the tests below build on this.
    EXPECT_EQ(layer->discoveryCalls(), 2);
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Found iPad"));
    EXPECT_EQ(manager->selectedDeviceName(), QStringLiteral("iPad"));
}

TEST_F(CaptureManagerTest, ScheduledScanDoesNothingOnceTheManagerIsGone)
{
    manager = std::make_unique<CaptureManager>(layer, jobs);
    // The scan is still scheduled when its manager goes; running it later must neither reach the
    // layer nor use the destroyed object.
    manager.reset();
    jobs->advance(std::chrono::milliseconds(CaptureManager::firstRefreshDelayMs + 200));
    EXPECT_EQ(layer->discoveryCalls(), 0);
}

TEST_F(CaptureManagerTest, RefreshKeepsTheSelectedDeviceByUniqueID)
{
    const auto a = addDevice(QStringLiteral("a"), QStringLiteral("Alpha"));
    const auto b = addDevice(QStringLiteral("b"), QStringLiteral("Beta"));
    makeManager();
    // Beta is second in the list, so keeping it cannot be mistaken for falling back to the first
    // device.
    manager->setSelectedDevice(b);

    // New objects for the same devices, in another order.
    layer->setVideoDevices(makeDevices({ { "b", "Beta" }, { "a", "Alpha" } }));
    QSignalSpy selection(manager.get(), &CaptureManager::selectedDeviceChanged);
    QSignalSpy devices(manager.get(), &CaptureManager::devicesChanged);
    manager->refreshDevices();

    // The list was replaced, but the selected ID is the same, so only devicesChanged is emitted.
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(devices.count(), 1);
    // The selection keeps the old object, while the front of the list is the new object with the
    // same ID. After such a refresh the two have to be matched by ID, not by pointer.
    EXPECT_EQ(manager->selectedDevice(), b);
    EXPECT_NE(manager->devices().front(), b);
}

TEST_F(CaptureManagerTest, RefreshReplacesAVanishedSelectionWithTheFirstDeviceOrNone)
{
    const auto a = addDevice(QStringLiteral("a"), QStringLiteral("Alpha"));
    const auto b = addDevice(QStringLiteral("b"), QStringLiteral("Beta"));
    const auto c = addDevice(QStringLiteral("c"), QStringLiteral("Gamma"));
    makeManager();
    manager->setSelectedDevice(b);

    QSignalSpy selection(manager.get(), &CaptureManager::selectedDeviceChanged);
    // Gamma now comes before Alpha, so the fallback must be the first device of the new list and
    // not the first one ever found.
    layer->setVideoDevices({ c, a });
    manager->refreshDevices();
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(manager->selectedDevice(), c);
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Found 2 devices"));

    layer->setVideoDevices({});
    manager->refreshDevices();
    // The spy counts from its creation: one change to Gamma and one to nothing.
    EXPECT_EQ(selection.count(), 2);
    EXPECT_EQ(manager->selectedDevice(), nullptr);
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Looking for devices") + ellipsis);

    // A device that turns up while nothing is selected becomes the selection.
    layer->setVideoDevices({ b });
    manager->refreshDevices();
    EXPECT_EQ(manager->selectedDevice(), b);
}

TEST_F(CaptureManagerTest, DisconnectRefreshesAtOnceAndConnectHalfASecondLater)
{
    makeManager();
    // Later counts are taken relative to this, as makeManager() has already caused a scan.
    const int afterFirstScan = layer->discoveryCalls();

    const auto ipad = addDevice(QStringLiteral("ipad"), QStringLiteral("iPad"));
    layer->emitDeviceConnected();
    // The connect event is handled in the event loop. Without this turn the delay would not have
    // begun, and advancing the time would show nothing.
    QCoreApplication::processEvents();
    // One millisecond short of the delay, so that the next step of 1 ms lands exactly on it.
    jobs->advance(std::chrono::milliseconds(CaptureManager::connectRefreshDelayMs - 1));
    EXPECT_EQ(layer->discoveryCalls(), afterFirstScan);
    EXPECT_FALSE(manager->hasSelectedDevice());
    jobs->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(layer->discoveryCalls(), afterFirstScan + 2);
    EXPECT_EQ(manager->selectedDevice(), ipad);

    layer->setVideoDevices({});
    layer->emitDeviceDisconnected();
    // Emitting does not scan by itself; the event still waits in the queue.
    EXPECT_EQ(layer->discoveryCalls(), afterFirstScan + 2);
    QCoreApplication::processEvents();
    // Two scans of two calls each. The time was not advanced, so the disconnect scan has no delay.
    EXPECT_EQ(layer->discoveryCalls(), afterFirstScan + 4);
    EXPECT_FALSE(manager->hasSelectedDevice());
}

TEST_F(CaptureManagerTest, DeviceEventsAfterTheManagerIsGoneDoNothing)
{
    makeManager();
    const int calls = layer->discoveryCalls();
    layer->emitDeviceConnected();
    layer->emitDeviceDisconnected();
    // Both events are still queued when the manager goes. The turn of the loop below would deliver
    // them, and the time is then moved past the connect delay, so neither route may lead to a
    // scan.
    manager.reset();
    QCoreApplication::processEvents();
    jobs->advance(std::chrono::milliseconds(CaptureManager::connectRefreshDelayMs + 200));
    EXPECT_EQ(layer->discoveryCalls(), calls);
}

TEST_F(CaptureManagerTest, ViewsSeeDevicesAsMapsAndSelectByID)
{
    addDevice(QStringLiteral("a"), QStringLiteral("Alpha"));
    const auto b = addDevice(QStringLiteral("b"), QStringLiteral("Beta"));
    makeManager();

    // Read by property name, as QML does. The property holds maps, whereas devices() returns the
    // device objects.
    const QVariantList entries = manager->property("devices").toList();
    ASSERT_EQ(entries.size(), 2);
    const QVariantMap second = entries[1].toMap();
    EXPECT_EQ(second.value(QStringLiteral("uniqueID")).toString(), QStringLiteral("b"));
    EXPECT_EQ(second.value(QStringLiteral("localizedName")).toString(), QStringLiteral("Beta"));
    // The model that a scripted device has when the test gives none.
    EXPECT_EQ(second.value(QStringLiteral("modelID")).toString(), QStringLiteral("Scripted"));

    QSignalSpy selection(manager.get(), &CaptureManager::selectedDeviceChanged);
    EXPECT_TRUE(manager->setProperty("selectedDeviceID", QStringLiteral("b")));
    EXPECT_EQ(manager->selectedDevice(), b);
    EXPECT_EQ(manager->property("selectedDeviceName").toString(), QStringLiteral("Beta"));
    // Selecting the current device again and asking for an unknown ID both leave the selection
    // alone without a signal, so the count stays at the one change made through the property.
    manager->selectDeviceByID(QStringLiteral("b"));
    manager->selectDeviceByID(QStringLiteral("unknown"));
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(manager->selectedDevice(), b);
}
