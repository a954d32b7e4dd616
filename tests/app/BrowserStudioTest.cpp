#include "app/BrowserSupport.h"
#include "support/HttpTestClient.h"
#include "support/TestSupport.h"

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

QByteArray page(const char* script)
{
    return QByteArray("<!doctype html>\n<html><body><script>") + pageBasics + script + "</script></body></html>\n";
}

// The studio page: polls the status, records about two seconds, lists the recordings and plays
// the new file from the middle, reporting each step to the page server.
const char* const studioScript = R"js(
(async () => {
  try {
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
  } catch (e) {
    await report('error', e && e.message ? e.message : e);
  }
})();
)js";

// Plays the recording named after the page's '#' from the middle.
const char* const playScript = R"js(
(async () => {
  try {
    await playFromTheMiddle(decodeURIComponent(location.hash.slice(1)));
  } catch (e) {
    await report('error', e && e.message ? e.message : e);
  }
})();
)js";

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
    if (const QString artifacts = qEnvironmentVariable("PIXMOTH_TEST_ARTIFACTS"); !artifacts.isEmpty()) {
        arguments << QStringLiteral("--log-net-log=%1/browser-studio-netlog.json").arg(artifacts)
                  << QStringLiteral("--net-log-capture-mode=Default");
    }
    arguments << QStringLiteral("http://localhost:%1/studio.html").arg(pages.port());
    Browser browser(arguments);
    ASSERT_TRUE(browser.started());
    const auto finished = [&] { return pages.results.contains("played") || pages.results.contains("error"); };
    ASSERT_TRUE(waitUntil(finished, std::chrono::seconds(90)))
        << "results so far: " << QStringList(pages.results.keys()).join(QLatin1Char(',')).toStdString();
    std::cout << "steps reached at (ms since the page began): ";
    for (const char* step : { "status", "started", "stopped", "listed", "duration", "played", "error" })
        if (const QString key = QStringLiteral("ms ") + QLatin1String(step); pages.results.contains(key))
            std::cout << step << " " << pages.results.value(key).toStdString() << "  ";
    std::cout << std::endl;

    EXPECT_FALSE(pages.results.contains("error")) << pages.results.value("error").toStdString();
    if (pages.results.contains("error")) {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                QStringLiteral("-show_streams"),
                app.saveFolder() + QLatin1Char('/') + pages.results.value("started") });
        probe.waitForFinished(20000);
        ADD_FAILURE() << "app output:\n"
                      << app.output().toStdString() << "\nffprobe:\n"
                      << probe.readAllStandardOutput().toStdString() << probe.readAllStandardError().toStdString();
    }
    EXPECT_EQ(pages.results.value("status"), QStringLiteral("pixmoth-mirror true"));
    const QString file = pages.results.value("started");
    EXPECT_TRUE(file.endsWith(QLatin1String(".mp4"))) << file.toStdString();
    EXPECT_EQ(pages.results.value("stopped"), file);
    EXPECT_EQ(pages.results.value("listed"), QStringLiteral("true"));
    EXPECT_GT(pages.results.value("duration").toDouble(), 1.0);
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

    Browser browser({ QStringLiteral("http://localhost:%1/play.html#%2")
                          .arg(pages.port())
                          .arg(QString::fromUtf8(QUrl::toPercentEncoding(file))) });
    ASSERT_TRUE(browser.started());
    const auto finished = [&] { return pages.results.contains("played") || pages.results.contains("error"); };
    ASSERT_TRUE(waitUntil(finished, std::chrono::seconds(90)))
        << "results so far: " << QStringList(pages.results.keys()).join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(pages.results.contains("error")) << pages.results.value("error").toStdString();
    EXPECT_GT(pages.results.value("duration").toDouble(), 1.5);
    EXPECT_TRUE(pages.results.value("played").startsWith(QLatin1String("past ")))
        << pages.results.value("played").toStdString();
}

} // namespace
