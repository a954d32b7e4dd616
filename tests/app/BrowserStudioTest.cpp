#include "app/BrowserSupport.h"
#include "capture/MovieProbe.h"
#include "capture/sound/AacEncoderChoice.h"
#include "support/HttpTestClient.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <iostream>

using namespace pixmoth::test;

namespace {

// What both pages share: the page server's report, and playing a recording from the middle in a
// <video>, reporting its duration and how far it played. The <video> asks in CORS mode, so that
// its requests name the page's origin: the service refuses cross-site requests that name none.
const char* const pageBasics = R"js(
const api = 'http://127.0.0.1:7777';
const begun = performance.now();
const send = (key, value) => fetch('/result?key=' + encodeURIComponent(key) + '&value=' + encodeURIComponent(String(value)));
// Each step also reports when it was reached, so a stall shows where it was.
const report = async (key, value) => { await send('ms ' + key, Math.round(performance.now() - begun)); await send(key, value); };
const sleep = ms => new Promise(r => setTimeout(r, ms));
const once = (target, name) => new Promise((resolve, reject) => {
  target.addEventListener(name, resolve, {once: true});
  target.addEventListener('error', () => reject(new Error('media error ' + (target.error && (target.error.code + ': ' + target.error.message)))), {once: true});
});
const playFromTheMiddle = async file => {
  const video = document.createElement('video');
  video.muted = true;
  video.preload = 'auto';
  video.crossOrigin = 'anonymous';
  document.body.appendChild(video);
  const loaded = once(video, 'loadedmetadata');
  video.src = api + '/recordings/' + encodeURIComponent(file);
  await loaded;
  await report('duration', video.duration);
  const seekPoint = video.duration / 2;
  const seeked = once(video, 'seeked');
  video.currentTime = seekPoint;
  await seeked;
  await video.play();
  while (video.currentTime <= seekPoint + 0.2 && !video.ended) await sleep(50);
  await report('played', video.currentTime > seekPoint ? 'past ' + seekPoint : 'stuck at ' + video.currentTime);
};
)js";

// A page that runs `steps`, the body of an async function, after the basics; an error they throw
// is reported as the result "error".
QByteArray page(const char* steps)
{
    return QByteArray("<!doctype html>\n<html><body><script>") + pageBasics + "(async () => {\n  try {\n" + steps
        + "  } catch (e) {\n    await report('error', e && e.message ? e.message : e);\n  }\n})();\n"
        + "</script></body></html>\n";
}

// The studio page: polls the status, records about two seconds, lists the recordings and plays
// the new file from the middle, reporting each step to the page server.
const char* const studioScript = R"js(
    let status = null;
    for (let i = 0; i < 100; ++i) {
      status = await (await fetch(api + '/status')).json();
      if (status.connected) break;
      await sleep(200);
    }
    await report('status', status.app + ' ' + status.connected);
    const start = await (await fetch(api + '/record/start', {method: 'POST'})).json();
    await report('started', start.file);
    await sleep(2500);
    const stop = await (await fetch(api + '/record/stop', {method: 'POST'})).json();
    await report('stopped', stop.file);
    const list = await (await fetch(api + '/recordings')).json();
    await report('listed', list.some(entry => entry.name === stop.file && entry.size > 0));
    await playFromTheMiddle(stop.file);
)js";

// Plays the recording named after the page's '#' from the middle.
const char* const playScript = R"js(
    await playFromTheMiddle(decodeURIComponent(location.hash.slice(1)));
)js";

// Plays the recording named after the page's '#' from its start, sound on, and reports how much of
// its sound and picture the browser decoded by the time it has played 1.5 s.
const char* const listenScript = R"js(
    const video = document.createElement('video');
    video.preload = 'auto';
    video.crossOrigin = 'anonymous';
    document.body.appendChild(video);
    const loaded = once(video, 'loadedmetadata');
    video.src = api + '/recordings/' + encodeURIComponent(decodeURIComponent(location.hash.slice(1)));
    await loaded;
    await report('duration', video.duration);
    await video.play();
    while (video.currentTime < 1.5 && !video.ended) await sleep(50);
    await report('sound bytes', video.webkitAudioDecodedByteCount);
    await report('picture bytes', video.webkitVideoDecodedByteCount);
    await report('played', video.currentTime);
)js";

// Opens `page` of the page server on the recording `file` and waits until it has played or failed.
::testing::AssertionResult playInTheBrowser(PageServer& pages, const QString& page, const QString& file)
{
    Browser browser({ QStringLiteral("http://localhost:%1/%2#%3")
                          .arg(pages.port())
                          .arg(page, QString::fromUtf8(QUrl::toPercentEncoding(file))) });
    if (!browser.started())
        return ::testing::AssertionFailure() << "the browser did not start";
    const auto finished = [&] { return pages.results.contains("played") || pages.results.contains("error"); };
    if (!waitUntil(finished, std::chrono::seconds(90)))
        return ::testing::AssertionFailure()
            << "results so far: " << QStringList(pages.results.keys()).join(QLatin1Char(',')).toStdString();
    return ::testing::AssertionSuccess();
}

class BrowserStudio : public BrowserAppTest {
protected:
    PageServer pages{ { { QStringLiteral("/studio.html"), page(studioScript) },
        { QStringLiteral("/play.html"), page(playScript) } } };
};

TEST_F(BrowserStudio, StudioPageRecordsListsAndPlaysFromTheMiddle)
{
    // The browser's own account of every request and socket, kept beside the other artefacts: when
    // the media stalls it shows which request waited, and on what.
    QStringList arguments;
    // Without the variable, or with an empty one, the browser runs with no network log and the
    // test is otherwise the same.
    if (const QString artifacts = qEnvironmentVariable("PIXMOTH_TEST_ARTIFACTS"); !artifacts.isEmpty()) {
        arguments << QStringLiteral("--log-net-log=%1/browser-studio-netlog.json").arg(artifacts)
                  << QStringLiteral("--net-log-capture-mode=Default");
    }
    arguments << QStringLiteral("http://localhost:%1/studio.html").arg(pages.port());
    Browser browser(arguments);
    ASSERT_TRUE(browser.started());
    // report() awaits the "ms" entry before it sends the value itself, so once "played" is here
    // its time is here too.
    const auto finished = [&] { return pages.results.contains("played") || pages.results.contains("error"); };
    ASSERT_TRUE(waitUntil(finished, std::chrono::seconds(90)))
        << "results so far: " << QStringList(pages.results.keys()).join(QLatin1Char(',')).toStdString();
    // The names are listed in the order the script reaches them, because the hash keeps none.
    // Steps that were not reached are left out.
    std::cout << "steps reached at (ms since the page began): ";
    for (const char* step : { "status", "started", "stopped", "listed", "duration", "played", "error" })
        if (const QString key = QStringLiteral("ms ") + QLatin1String(step); pages.results.contains(key))
            std::cout << step << " " << pages.results.value(key).toStdString() << "  ";
    std::cout << std::endl;

    EXPECT_FALSE(pages.results.contains("error")) << pages.results.value("error").toStdString();
    // The script can fail at any step, so the file is probed under the name from "started",
    // whether or not the recording was stopped. The app's output and the probe's result then go
    // into the failure message.
    if (pages.results.contains("error")) {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                QStringLiteral("-show_streams"),
                app.saveFolder() + QLatin1Char('/') + pages.results.value("started") });
        probe.waitForFinished(20000);
        // Not fatal: the checks below still run and show which steps did succeed.
        ADD_FAILURE() << "app output:\n"
                      << app.output().toStdString() << "\nffprobe:\n"
                      << probe.readAllStandardOutput().toStdString() << probe.readAllStandardError().toStdString();
    }
    EXPECT_EQ(pages.results.value("status"), QStringLiteral("pixmoth-mirror true"));
    const QString file = pages.results.value("started");
    EXPECT_TRUE(file.endsWith(QLatin1String(".mp4"))) << file.toStdString();
    EXPECT_EQ(pages.results.value("stopped"), file);
    EXPECT_EQ(pages.results.value("listed"), QStringLiteral("true"));
    // The script records for about 2.5 s; the lower bound of 1 s leaves room for a slow start of
    // the recording.
    EXPECT_GT(pages.results.value("duration").toDouble(), 1.0);
    // A 2.5 s file is sought to 1.25 s and must play on past 1.45 s or reach its end. If playback
    // never moves, the script keeps looping and reports nothing, so a stall shows up as the
    // timeout above rather than here.
    EXPECT_TRUE(pages.results.value("played").startsWith(QLatin1String("past ")))
        << pages.results.value("played").toStdString();
}

TEST_F(BrowserStudio, ARecordingCutByAKillPlaysFromTheMiddle)
{
    ASSERT_TRUE(AppProcess::waitUntilMirroring());
    const HttpReply started = exchange(AppProcess::port, requestBytes("POST", "/record/start"));
    ASSERT_EQ(started.status, 200) << started.body.toStdString();
    const QString file = started.json().object().value(QStringLiteral("file")).toString();
    QTest::qWait(3000);
    app.kill();
    ASSERT_TRUE(app.start()) << app.error().toStdString();

    ASSERT_TRUE(playInTheBrowser(pages, QStringLiteral("play.html"), file));
    EXPECT_FALSE(pages.results.contains("error")) << pages.results.value("error").toStdString();
    EXPECT_GT(pages.results.value("duration").toDouble(), 1.5);
    EXPECT_TRUE(pages.results.value("played").startsWith(QLatin1String("past ")))
        << pages.results.value("played").toStdString();
}

// A phone with sound recorded, and the file played in the browser with its sound: the browser
// decodes the sound, not the picture alone, and its length is the file's. The take cut by a kill
// is mostly digital silence between the beeps, the case that the fragments once got wrong.
TEST(BrowserSound, ARecordingWithSoundPlaysWithItsSound)
{
    if (Browser::executable().isEmpty())
        GTEST_FAIL() << "chromium is missing; scripts/install-deps.sh installs it";
    if (pixmoth::capture::sound::aacEncoderChoice().factoryName.empty())
        GTEST_SKIP() << "neither avenc_aac nor voaacenc is installed";
    AppProcess app;
    app.environment().insert(QStringLiteral("PIXMOTH_DEMO_DEVICES"), QStringLiteral("Sound Phone=320x640@30+sound"));
    PageServer pages{ { { QStringLiteral("/listen.html"), page(listenScript) } } };
    const struct {
        const char* what;
        bool killed;
    } cases[] = {
        { "stopped", false },
        { "cut by a kill", true },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        pages.results.clear();
        ASSERT_TRUE(app.start()) << app.error().toStdString();
        ASSERT_TRUE(waitUntil(
            [] {
                return exchange(AppProcess::port, requestBytes("GET", "/status"))
                    .json()
                    .object()
                    .value("connected")
                    .toBool();
            },
            std::chrono::seconds(30)));
        const HttpReply started = exchange(AppProcess::port, requestBytes("POST", "/record/start"));
        ASSERT_EQ(started.status, 200) << started.body.toStdString();
        const QString file = started.json().object().value(QStringLiteral("file")).toString();
        QTest::qWait(3000);
        if (row.killed) {
            app.kill();
            ASSERT_TRUE(app.start()) << app.error().toStdString();
        } else {
            const HttpReply stopped = exchange(AppProcess::port, requestBytes("POST", "/record/stop"));
            ASSERT_EQ(stopped.status, 200) << stopped.body.toStdString();
        }

        ASSERT_TRUE(playInTheBrowser(pages, QStringLiteral("listen.html"), file));
        EXPECT_FALSE(pages.results.contains("error")) << pages.results.value("error").toStdString();
        EXPECT_GE(pages.results.value("played").toDouble(), 1.5);
        EXPECT_GT(pages.results.value("sound bytes").toLongLong(), 0);
        EXPECT_GT(pages.results.value("picture bytes").toLongLong(), 0);
        const MovieFacts movie = probeMovie(QDir(app.saveFolder()).filePath(file));
        ASSERT_TRUE(movie.readable);
        EXPECT_NEAR(pages.results.value("duration").toDouble(), movie.duration, 0.1);
        ASSERT_TRUE(app.stop());
    }
}

} // namespace
