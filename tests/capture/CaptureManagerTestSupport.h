#pragma once

#include "capture/CaptureManager.h"
#include "support/ManualJobScheduler.h"
#include "support/ScriptedCaptureLayer.h"
#include "support/TestSupport.h"

#include <QString>
#include <cctype>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace pixmoth::test {

// A manager over the scripted layer whose delayed jobs (scans, retries, the format's second read)
// run only when the test moves `jobs` on.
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

    // The manager, past its first device scan.
    void makeManager()
    {
        manager = std::make_unique<capture::CaptureManager>(layer, jobs);
        jobs->advance(std::chrono::milliseconds(capture::CaptureManager::firstRefreshDelayMs));
        ASSERT_EQ(layer->discoveryCalls(), 2);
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

    // Makes a call of the manager with the session's calls held, and waits until the worker is
    // inside the session's call (startMirroring in startRunning, stopMirroring in stopRunning).
    void callHeld(const std::function<void()>& call)
    {
        session().setHoldsCalls(true);
        call();
        ASSERT_TRUE(waitUntil([&] { return session().heldCalls() == 1; }));
    }

    ScriptedCaptureSession& session() { return *layer->scriptedSession(); }

    std::shared_ptr<ManualJobScheduler> jobs = std::make_shared<ManualJobScheduler>();
    std::shared_ptr<ScriptedCaptureLayer> layer = std::make_shared<ScriptedCaptureLayer>();
    std::vector<capture::CaptureDevicePtr> videoDevices;
    std::unique_ptr<capture::CaptureManager> manager;
};

// A table of cases run on the manager fixture.
template <typename Case>
class CaptureManagerTableTest : public CaptureManagerTest, public ::testing::WithParamInterface<Case> {
};

// A case's label as a test name: words joined by '_', other punctuation left out.
template <typename Info> std::string caseName(const Info& info)
{
    std::string name;
    for (const char c : std::string(info.param.label)) {
        if (c == ' ')
            name += '_';
        else if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    }
    return name;
}

} // namespace pixmoth::test
