#include "app/AppProcess.h"
#include "server/HttpTestClient.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QHash>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace pixmoth::test;

namespace {

// The studio page: polls the status, records about two seconds, lists the recordings and plays
// the new file from the middle, reporting each step to the page server.
const char* const studioPage = R"html(<!doctype html>
<html><body><script>
const api = 'http://127.0.0.1:7777';
const report = (key, value) => fetch('/result?' + new URLSearchParams({key, value: String(value)}));
const sleep = ms => new Promise(r => setTimeout(r, ms));
const once = (target, name) => new Promise((resolve, reject) => {
  target.addEventListener(name, resolve, {once: true});
  target.addEventListener('error', () => reject(new Error('media error ' + (target.error && target.error.code))), {once: true});
});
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
    const video = document.createElement('video');
    video.muted = true;
    video.preload = 'auto';
    document.body.appendChild(video);
    const loaded = once(video, 'loadedmetadata');
    video.src = api + '/recordings/' + encodeURIComponent(stop.file);
    await loaded;
    await report('duration', video.duration);
    const seekPoint = video.duration / 2;
    const seeked = once(video, 'seeked');
    video.currentTime = seekPoint;
    await seeked;
    await video.play();
    while (video.currentTime <= seekPoint + 0.2 && !video.ended) await sleep(50);
    await report('played', video.currentTime > seekPoint ? 'past ' + seekPoint : 'stuck at ' + video.currentTime);
  } catch (e) {
    await report('error', e && e.message ? e.message : e);
  }
})();
</script></body></html>)html";

// A page from an origin that is not allowed: its status read must fail.
const char* const refusedPage = R"html(<!doctype html>
<html><body><script>
fetch('http://127.0.0.1:7777/status')
  .then(r => r.json()).then(s => fetch('/result?key=refused&value=read%20' + s.app))
  .catch(e => fetch('/result?key=refused&value=blocked'));
</script></body></html>)html";

// Serves the two pages and collects what they report.
class PageServer : public QObject {
public:
    PageServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return m_server.serverPort(); }
    QHash<QString, QString> results;

private:
    void serve(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            m_buffers[socket] += socket->readAll();
            const QByteArray& buffer = m_buffers[socket];
            if (!buffer.contains("\r\n\r\n"))
                return;
            const QByteArray target = buffer.split(' ').value(1);
            m_buffers.remove(socket);
            QByteArray body;
            QByteArray type = "text/html";
            const QUrl url(QString::fromUtf8(target));
            if (url.path() == QLatin1String("/studio.html")) {
                body = studioPage;
            } else if (url.path() == QLatin1String("/refused.html")) {
                body = refusedPage;
            } else if (url.path() == QLatin1String("/result")) {
                const QUrlQuery query(url);
                results.insert(query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded),
                    query.queryItemValue(QStringLiteral("value"), QUrl::FullyDecoded));
                type = "text/plain";
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type
                + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// Headless Chromium with a profile of its own.
class Browser {
public:
    explicit Browser(QStringList extraArguments)
    {
        QStringList arguments{ QStringLiteral("--headless"), QStringLiteral("--disable-gpu"),
            QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
            QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
            QStringLiteral("--disable-sync"), QStringLiteral("--autoplay-policy=no-user-gesture-required"),
            QStringLiteral("--user-data-dir=") + m_profile.path() };
        if (::geteuid() == 0)
            arguments << QStringLiteral("--no-sandbox");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(executable(), arguments + extraArguments);
    }
    ~Browser()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    static QString executable() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }
    bool started() { return m_process.waitForStarted(10000); }
    // For a browser that ends by itself (--dump-dom): everything it printed.
    QByteArray output()
    {
        waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
        return m_process.readAllStandardOutput();
    }

private:
    QTemporaryDir m_profile;
    QProcess m_process;
};

class BrowserStudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Browser::executable().isEmpty())
            GTEST_FAIL() << "chromium is missing; scripts/install-deps.sh installs it";
        app.environment().insert(QStringLiteral("PIXMOTH_DEMO_DEVICES"), QStringLiteral("Test Phone=320x640@30"));
        ASSERT_TRUE(app.start()) << app.error().toStdString();
    }

    AppProcess app;
    PageServer pages;
};

TEST_F(BrowserStudio, StudioPageRecordsListsAndPlaysFromTheMiddle)
{
    Browser browser({ QStringLiteral("http://localhost:%1/studio.html").arg(pages.port()) });
    ASSERT_TRUE(browser.started());
    const auto finished = [&] { return pages.results.contains("played") || pages.results.contains("error"); };
    ASSERT_TRUE(waitUntil(finished, std::chrono::seconds(90)))
        << "results so far: " << QStringList(pages.results.keys()).join(QLatin1Char(',')).toStdString();

    EXPECT_FALSE(pages.results.contains("error")) << pages.results.value("error").toStdString();
    EXPECT_EQ(pages.results.value("status"), QStringLiteral("pixmoth-mirror true"));
    const QString file = pages.results.value("started");
    EXPECT_TRUE(file.endsWith(QLatin1String(".mp4"))) << file.toStdString();
    EXPECT_EQ(pages.results.value("stopped"), file);
    EXPECT_EQ(pages.results.value("listed"), QStringLiteral("true"));
    EXPECT_GT(pages.results.value("duration").toDouble(), 1.0);
    EXPECT_TRUE(pages.results.value("played").startsWith(QLatin1String("past ")))
        << pages.results.value("played").toStdString();
}

TEST_F(BrowserStudio, PageFromARefusedOriginCannotReadTheStatus)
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

TEST_F(BrowserStudio, RebindingNameCannotReadTheStatusAsItsOwnOrigin)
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
