/*
 * Lets a later start hand over to the instance already running, through a local socket named by
 * the key. Call notifyRunningInstance first and listen only when it returns false, because listen
 * removes a socket name it cannot bind.
 */
#include "app/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace pixmoth::app {

namespace {
constexpr int connectTimeoutMs = 500;
constexpr QByteArrayView activateMessage = "activate\n";
} // namespace

SingleInstance::SingleInstance(QString key, QObject* parent)
    : QObject(parent)
    , m_key(std::move(key))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultKey()
{
    // The user id gives each user a separate instance.
    return QStringLiteral("pixmoth-mirror-%1").arg(::getuid());
}

bool SingleInstance::notifyRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(m_key);
    // The waits work without an event loop; with three of them, a call blocks for about 1.5
    // seconds at most.
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    socket.write(activateMessage.data(), activateMessage.size());
    // Neither this wait nor the next changes the result: a connection alone proves that an
    // instance is there.
    socket.waitForBytesWritten(connectTimeoutMs);
    // Wait for the acknowledgement so the first instance has surely seen the request.
    socket.waitForReadyRead(connectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    // Lets only processes of the same user connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_key)) {
        // A socket left behind by a crashed instance: nobody answered, so it is safe to reclaim.
        QLocalServer::removeServer(m_key);
        if (!m_server->listen(m_key))
            return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->readAll().contains("activate"))
                    return;
                socket->write("ok\n");
                Q_EMIT activationRequested();
            });
        }
    });
    return true;
}

} // namespace pixmoth::app
