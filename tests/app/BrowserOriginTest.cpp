#include "app/BrowserSupport.h"
#include "support/HttpTestClient.h"
#include "support/TestSupport.h"

#include <QJsonObject>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace pixmoth::test;

namespace {

// A page from an origin that is not allowed: its status read must fail.
const char* const refusedPage = R"html(<!doctype html>
<html><body><script>
fetch('http://127.0.0.1:7777/status')
  .then(r => r.json()).then(s => fetch('/result?key=refused&value=read%20' + s.app))
  .catch(e => fetch('/result?key=refused&value=blocked'));
</script></body></html>)html";

// A page of another site showing a recording in a <video>, as media elements ask (no origin)
// and in CORS mode (its origin): neither may read the file's length or picture.
const char* const videoPage = R"html(<!doctype html>
<html><body><script>
const load = (mode) => new Promise(resolve => {
  const video = document.createElement('video');
  video.muted = true;
  if (mode) video.crossOrigin = mode;
  video.addEventListener('loadedmetadata', () => resolve('read ' + video.duration + ' s ' + video.videoWidth + 'x' + video.videoHeight));
  video.addEventListener('error', () => resolve('refused'));
  video.src = 'http://127.0.0.1:7777/recordings/' + location.hash.slice(1);
  document.body.appendChild(video);
});
(async () => {
  await fetch('/result?key=plain&value=' + encodeURIComponent(await load(null)));
  await fetch('/result?key=cors&value=' + encodeURIComponent(await load('anonymous')));
})();
</script></body></html>)html";

class BrowserOrigin : public BrowserAppTest {
protected:
    PageServer pages{ { { QStringLiteral("/refused.html"), refusedPage },
        { QStringLiteral("/video.html"), videoPage } } };
};

TEST_F(BrowserOrigin, PageFromARefusedOriginCannotReadTheStatus)
{
    // A name that is not local, resolved to this machine by the browser only.
    Browser browser({ QStringLiteral("--host-resolver-rules=MAP studio.evil.example 127.0.0.1"),
        QStringLiteral("http://studio.evil.example:%1/refused.html").arg(pages.port()) });
    ASSERT_TRUE(browser.started());
    ASSERT_TRUE(waitUntil([&] { return pages.results.contains("refused"); }, std::chrono::seconds(60)));
    EXPECT_EQ(pages.results.value("refused"), QStringLiteral("blocked"));
    // The app still answers local programs.
    EXPECT_EQ(exchange(AppProcess::port, requestBytes("GET", "/status")).status, 200);
}

TEST_F(BrowserOrigin, PageFromAnotherSiteCannotShowARecording)
{
    ASSERT_TRUE(AppProcess::waitUntilMirroring());
    const HttpReply started = exchange(AppProcess::port, requestBytes("POST", "/record/start"));
    ASSERT_EQ(started.status, 200) << started.body.constData();
    QTest::qWait(1500);
    const HttpReply stopped = exchange(AppProcess::port, requestBytes("POST", "/record/stop"));
    const QString file = stopped.json().object().value(QStringLiteral("file")).toString();
    ASSERT_FALSE(file.isEmpty()) << stopped.body.constData();

    Browser browser({ QStringLiteral("--host-resolver-rules=MAP studio.evil.example 127.0.0.1"),
        QStringLiteral("http://studio.evil.example:%1/video.html#%2")
            .arg(pages.port())
            .arg(QString::fromUtf8(QUrl::toPercentEncoding(file))) });
    ASSERT_TRUE(browser.started());
    ASSERT_TRUE(waitUntil([&] { return pages.results.contains("cors"); }, std::chrono::seconds(60)));
    EXPECT_EQ(pages.results.value("plain"), QStringLiteral("refused"));
    EXPECT_EQ(pages.results.value("cors"), QStringLiteral("refused"));
    // The same file is there for the owner's own programs.
    EXPECT_EQ(
        exchange(AppProcess::port, requestBytes("GET", "/recordings/" + QUrl::toPercentEncoding(file))).status, 200);
}

TEST_F(BrowserOrigin, RebindingNameCannotReadTheStatusAsItsOwnOrigin)
{
    // A page whose name now resolves to the loopback address reads the service as same-origin;
    // the host check refuses it.
    Browser browser({ QStringLiteral("--host-resolver-rules=MAP rebind.evil.example 127.0.0.1"),
        QStringLiteral("--dump-dom"), QStringLiteral("http://rebind.evil.example:%1/status").arg(AppProcess::port) });
    ASSERT_TRUE(browser.started());
    const QByteArray dom = browser.output();
    EXPECT_TRUE(dom.contains("host not allowed")) << dom.constData();
    EXPECT_FALSE(dom.contains("pixmoth-mirror")) << dom.constData();
}

} // namespace
