/*
 * Starts the app as a separate process for each way of ending it and steers it over HTTP: wait for
 * the synthetic phone, start a recording, let it run, end the app. Only after the process has gone
 * is the saved movie probed for its two tracks and their lengths. The window case needs an X
 * display, the other runs offscreen, and the whole test needs an AAC encoder.
 */
#include "XDisplay.h"
#include "capture/MovieProbe.h"
#include "capture/SoundProbe.h"
#include "capture/sound/AacEncoderChoice.h"
#include "support/AppProcess.h"
#include "support/HttpTestClient.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace pixmoth::test;

namespace {

// The same rate as in the device description below; one frame of it is the tolerance between the
// tracks' lengths.
constexpr int fps = 30;

// Asks the app afresh on each call. A key absent from the reply reads as false or 0, so the waits
// below simply go on polling.
QJsonObject status()
{
    return exchange(AppProcess::port, requestBytes("GET", "/status")).json().object();
}

// The app mirroring a synthetic phone with sound and recording it, ended the ways a user or the
// system ends it while it records: the file keeps both tracks, and they end together.
TEST(QuitWhileRecordingWithSound, BothTracksEndTogetherHoweverTheAppIsEnded)
{
    if (pixmoth::capture::sound::aacEncoderChoice().factoryName.empty())
        GTEST_SKIP() << "neither avenc_aac nor voaacenc is installed";
    const struct {
        const char* what;
        bool inTheWindow;
    } cases[] = {
        { "SIGTERM", false },
        { "Quit from the keyboard (Ctrl+Q) in the window", true },
    };
    const bool haveDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // Passes over this row alone, since GTEST_SKIP would leave the test at once. The skip is
        // reported after the loop, when the SIGTERM row has been checked.
        if (row.inTheWindow && !haveDisplay)
            continue;
        AppProcess app;
        // The environment has to be complete before start(). Key presses need a real X window,
        // hence xcb for that row.
        app.environment().insert(
            QStringLiteral("QT_QPA_PLATFORM"), row.inTheWindow ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
        app.environment().insert(
            QStringLiteral("PIXMOTH_DEMO_DEVICES"), QStringLiteral("Sound Phone=320x240@30+sound"));
        app.markQtMessages();
        ASSERT_TRUE(app.start()) << app.error().toStdString();
        XDisplay display;
        quint64 window = 0;
        if (row.inTheWindow) {
            const auto found = display.findWindow(QStringLiteral("Pixmoth Mirror"));
            ASSERT_TRUE(found) << display.lastError().toStdString();
            window = *found;
        }
        // Waits for the width as well as the connection: 320 comes from the device described
        // above, so the picture's size is known before recording starts.
        ASSERT_TRUE(waitUntil(
            [] {
                const QJsonObject now = status();
                return now.value(QStringLiteral("connected")).toBool()
                    && now.value(QStringLiteral("width")).toInt() == 320;
            },
            std::chrono::seconds(30)))
            << app.output().toStdString();
        const HttpReply started = exchange(AppProcess::port, requestBytes("POST", "/record/start"));
        ASSERT_EQ(started.status, 200) << started.body.toStdString();
        const QString fileName = started.json().object().value(QStringLiteral("file")).toString();
        ASSERT_FALSE(fileName.isEmpty());
        // Two seconds by the app's own count leave half a second to spare over the 1.5 asked of
        // the file.
        ASSERT_TRUE(waitUntil([] { return status().value(QStringLiteral("duration")).toDouble() >= 2.0; }));

        if (row.inTheWindow) {
            // Focus comes first, as the keys are meant for the window that holds it.
            ASSERT_TRUE(display.focus(window)) << display.lastError().toStdString();
            ASSERT_TRUE(display.pressKeys(QStringLiteral("ctrl+q"))) << display.lastError().toStdString();
            // Waits for the app to leave by itself before stop() is called, so that the keyboard
            // is what ended it. Being an EXPECT, a failure here still lets stop() run.
            EXPECT_TRUE(waitUntil([&] { return !app.isRunning(); }, std::chrono::seconds(30)))
                << "the app did not quit";
        }
        // SIGTERM for the first row; the others have ended already.
        ASSERT_TRUE(app.stop());

        const QString path = QDir(app.saveFolder()).filePath(fileName);
        const MovieFacts movie = probeMovie(path);
        ASSERT_TRUE(movie.readable);
        EXPECT_TRUE(movie.complaints.isEmpty()) << movie.complaints.toStdString();
        const MovieStreams streams = probeStreams(path);
        // Both counts are asserted, not just expected, because front() on an empty list is
        // undefined.
        ASSERT_EQ(streams.video.size(), 1u);
        ASSERT_EQ(streams.audio.size(), 1u);
        EXPECT_GE(streams.video.front().duration, 1.5);
        // One frame is about 0.033 s: sound of 2.08 s beside video of 2.10 s passes, beside video
        // of 2.15 s it fails.
        EXPECT_NEAR(streams.audio.front().duration, streams.video.front().duration, 1.0 / fps);
    }
    if (!haveDisplay)
        GTEST_SKIP() << "Quit from the keyboard in the window: no X display here";
}

} // namespace
