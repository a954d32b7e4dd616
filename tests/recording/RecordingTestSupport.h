/*
 * Builds the fixture that recording tests run on: an isolated home folder, a settings file inside
 * it, a hand-driven clock and a scripted capture layer. A test makes an engine with makeEngine(),
 * or calls mirror(), which brings up a running capture manager and links it to the engine. Engines
 * made in one test share the clock and the settings path, so a second makeEngine() stands for a
 * relaunch of the app.
 */
#pragma once

#include "capture/CaptureManager.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingEnvironment.h"
#include "support/ManualClock.h"
#include "support/ScriptedCaptureLayer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace pixmoth::test {

// A home of its own for one test: HOME and the XDG folders point into a temporary folder
// for the test's lifetime.
class TemporaryHome {
public:
    TemporaryHome()
    {
        // An unset variable and an empty one both read as empty bytes, so a separate flag tells
        // the destructor whether to put the value back or unset it.
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" }) {
            m_saved[name] = qgetenv(name);
            m_wasSet[name] = qEnvironmentVariableIsSet(name);
        }
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/.cache")).toUtf8());
    }
    ~TemporaryHome()
    {
        for (const auto& [name, value] : m_saved) {
            if (m_wasSet[name])
                qputenv(name.c_str(), value);
            else
                qunsetenv(name.c_str());
        }
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString defaultFolder() const { return m_dir.filePath(QStringLiteral("Videos/Pixmoth Mirror")); }

private:
    QTemporaryDir m_dir;
    std::map<std::string, QByteArray> m_saved;
    std::map<std::string, bool> m_wasSet;
};

// An engine over a temporary home and settings file, with a manual clock and a capture
// manager over the scripted layer.
class RecordingTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The engine was given a raw pointer to the capture manager, so it goes first.
        engine.reset();
        capture.reset();
    }

    QString settingsPath() const { return home.filePath(QStringLiteral("settings.ini")); }

    std::unique_ptr<recording::RecordingEngine> makeEngine()
    {
        auto settings = std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
        return std::make_unique<recording::RecordingEngine>(
            std::make_shared<recording::RecordingEnvironment>(clock, std::move(settings)));
    }

    // Sees values written through other QSettings objects on this path in the same process, even
    // before they are synced.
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
        // An engine the test made earlier is kept, along with the folder state it already has.
        if (!engine)
            engine = makeEngine();
        engine->setCaptureManager(capture.get());
    }

    // Dereferences the layer's last output, so call it once a recording has started.
    ScriptedMovieFileOutput& output() { return *layer->lastOutput(); }

    // Declared first so that the environment is redirected before the other members are built and
    // restored after they are gone.
    TemporaryHome home;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ScriptedCaptureLayer> layer = std::make_shared<ScriptedCaptureLayer>();
    std::shared_ptr<ScriptedDevice> device;
    std::unique_ptr<capture::CaptureManager> capture;
    std::unique_ptr<recording::RecordingEngine> engine;
};

} // namespace pixmoth::test
