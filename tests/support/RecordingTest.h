#pragma once

#include "capture/CaptureManager.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingEnvironment.h"
#include "support/ManualClock.h"
#include "support/ScriptedCaptureLayer.h"
#include "support/TemporaryHome.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QSettings>
#include <gtest/gtest.h>

namespace pixmoth::test {

// An engine over a temporary home and settings file, with a manual clock and a capture
// manager over the scripted layer.
class RecordingTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        engine.reset();
        capture.reset();
    }

    QString settingsPath() const { return home.filePath(QStringLiteral("settings.ini")); }

    std::unique_ptr<recording::RecordingEngine> makeEngine()
    {
        auto settings = std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
        return std::make_unique<recording::RecordingEngine>(
            std::make_shared<recording::RecordingEnvironment>(clock, std::move(settings), scheduler));
    }

    QSettings storedSettings() const { return QSettings(settingsPath(), QSettings::IniFormat); }

    // A capture manager mirroring one device, linked to the engine.
    void mirror(const QString& deviceName = QStringLiteral("Studio iPhone"))
    {
        device = makeScriptedDevice(QStringLiteral("phone"), deviceName);
        layer->setVideoDevices({ device });
        capture = std::make_unique<capture::CaptureManager>(layer);
        ASSERT_TRUE(waitUntil([&] { return capture->hasSelectedDevice(); }));
        capture->startMirroring(device);
        ASSERT_TRUE(waitUntil([&] { return capture->isRunning(); }));
        if (!engine)
            engine = makeEngine();
        engine->setCaptureManager(capture.get());
    }

    ScriptedMovieFileOutput& output() { return *layer->lastOutput(); }

    // Stops the take under way with `bytes` in its file, the scripted output finishing as soon as
    // it is stopped, and waits until the engine is idle with a new file published: its URL, empty
    // when none came.
    QUrl finishTake(qint64 bytes)
    {
        const QUrl before = engine->lastFinishedURL();
        output().appendToFile(bytes);
        output().setFinishesWhenStopped(true);
        engine->stop();
        const auto published = [&] {
            const QUrl url = engine->lastFinishedURL();
            return engine->phase() == recording::RecordingEngine::Phase::idle && url != before && !url.isEmpty();
        };
        return waitUntil(published) ? engine->lastFinishedURL() : QUrl();
    }

    // Starts a take and finishes it as finishTake does.
    QUrl recordTake(qint64 bytes)
    {
        const recording::StartResult started = engine->start();
        EXPECT_TRUE(started.ok()) << started.error.toStdString();
        return started.ok() ? finishTake(bytes) : QUrl();
    }

    TemporaryHome home;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The engine's delayed jobs; a test may set a ManualJobScheduler before the engine is made.
    std::shared_ptr<core::JobScheduler> scheduler = core::mainThreadScheduler();
    std::shared_ptr<ScriptedCaptureLayer> layer = std::make_shared<ScriptedCaptureLayer>();
    std::shared_ptr<ScriptedDevice> device;
    std::unique_ptr<capture::CaptureManager> capture;
    std::unique_ptr<recording::RecordingEngine> engine;
};

} // namespace pixmoth::test
