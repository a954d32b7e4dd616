/*
 * Gives the session tests a CaptureManager over a scripted layer, with helpers that add devices,
 * build the manager and bring it to a mirroring state. Devices added before makeManager are there
 * for its first scan. The session helper dereferences its pointer unchecked, so it may be used
 * only once the layer has a session.
 */
#pragma once

#include "capture/CaptureManager.h"
#include "support/ScriptedCaptureLayer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace pixmoth::test {

// A manager over the scripted layer, past its first device scan.
class CaptureManagerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A held call would keep the manager's destructor waiting for its job, so calls are
        // released first. The session is null if none was made.
        if (layer->scriptedSession())
            layer->scriptedSession()->setHoldsCalls(false);
        manager.reset();
    }

    void makeManager()
    {
        manager = std::make_unique<capture::CaptureManager>(layer);
        ASSERT_TRUE(waitUntil([&] { return layer->discoveryCalls() == 2; }));
    }

    std::shared_ptr<ScriptedDevice> addDevice(const QString& id, const QString& name)
    {
        auto device = makeScriptedDevice(id, name);
        videoDevices.push_back(device);
        layer->setVideoDevices(videoDevices);
        return device;
    }

    // Starts mirroring and waits until the start job has been applied on the main thread.
    void mirror(const capture::CaptureDevicePtr& device)
    {
        manager->startMirroring(device);
        // Both conditions are needed: when switching devices, the running flag can still be true
        // from the previous one.
        ASSERT_TRUE(waitUntil([&] {
            return manager->isRunning()
                && manager->statusMessage() == QStringLiteral("Mirroring ") + device->localizedName();
        }));
    }

    ScriptedCaptureSession& session() { return *layer->scriptedSession(); }

    std::shared_ptr<ScriptedCaptureLayer> layer = std::make_shared<ScriptedCaptureLayer>();
    std::vector<capture::CaptureDevicePtr> videoDevices;
    std::unique_ptr<capture::CaptureManager> manager;
};

} // namespace pixmoth::test
