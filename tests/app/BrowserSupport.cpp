/*
 * Serves the browser tests their pages and runs a headless Chromium to open them. A page reports
 * by fetching /result with a key and a value, which the server stores in results for the test to
 * poll. Requests gather per socket until their headers are complete, then get one reply before the
 * connection closes. The fixture checks for Chromium, then starts the app with a demo phone.
 */
#include "app/BrowserSupport.h"

#include "support/TestSupport.h"

#include <QStandardPaths>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace pixmoth::test {

PageServer::PageServer(QHash<QString, QByteArray> pages)
    : m_pages(std::move(pages))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
    m_server.listen(QHostAddress::LocalHost);
}

void PageServer::serve(QTcpSocket* socket)
{
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        // One request can arrive in several reads, so the bytes add up here until the blank line
        // that ends the headers.
        m_buffers[socket] += socket->readAll();
        const QByteArray& buffer = m_buffers[socket];
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QUrl url(QString::fromUtf8(buffer.split(' ').value(1)));
        // This ends the life of what buffer refers to, so the URL is taken out first and nothing
        // reads buffer afterwards.
        m_buffers.remove(socket);
        QByteArray body;
        QByteArray type = "text/html";
        if (url.path() == QLatin1String("/result")) {
            const QUrlQuery query(url);
            // /result?key=ms%20played&value=812 is stored as 812 under "ms played"; a key reported
            // again replaces its earlier value.
            results.insert(query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded),
                query.queryItemValue(QStringLiteral("value"), QUrl::FullyDecoded));
            type = "text/plain";
        } else {
            // An unknown path gives an empty body, still sent with status 200.
            body = m_pages.value(url.path());
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

Browser::Browser(const QStringList& extraArguments)
{
    QStringList arguments{ QStringLiteral("--headless"), QStringLiteral("--disable-gpu"),
        QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
        QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"), QStringLiteral("--autoplay-policy=no-user-gesture-required"),
        QStringLiteral("--user-data-dir=") + m_profile.path(),
        // Its sandbox needs a user namespace, which root, a chroot or a locked-down kernel does
        // not give; the browser only loads the tests' own pages.
        QStringLiteral("--no-sandbox"),
        // A chroot or a container may give /dev/shm to root alone.
        QStringLiteral("--disable-dev-shm-usage") };
    // Its complaints about a missing session bus are noise here.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(executable(), arguments + extraArguments);
}

Browser::~Browser()
{
    m_process.kill();
    // Lets the process end before m_profile, destroyed after m_process, removes the directory it
    // uses.
    m_process.waitForFinished(10000);
}

QString Browser::executable()
{
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

bool Browser::started()
{
    return m_process.waitForStarted(10000);
}

QByteArray Browser::output()
{
    // The outcome is not checked: if the browser still runs after 60 seconds, what it has printed
    // so far is returned.
    waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
    return m_process.readAllStandardOutput();
}

void BrowserAppTest::SetUp()
{
    if (Browser::executable().isEmpty())
        GTEST_FAIL() << "chromium is missing; scripts/install-deps.sh installs it";
    app.environment().insert(QStringLiteral("PIXMOTH_DEMO_DEVICES"), QStringLiteral("Test Phone=320x640@30"));
    ASSERT_TRUE(app.start()) << app.error().toStdString();
}

} // namespace pixmoth::test
