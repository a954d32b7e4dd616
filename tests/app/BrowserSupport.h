#pragma once

#include "support/AppProcess.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class QTcpSocket;

namespace pixmoth::test {

// Serves fixed pages on a free localhost port and collects what they report with
// GET /result?key=...&value=... .
class PageServer : public QObject {
public:
    explicit PageServer(QHash<QString, QByteArray> pages);

    quint16 port() const { return m_server.serverPort(); }
    QHash<QString, QString> results;

private:
    void serve(QTcpSocket* socket);

    QHash<QString, QByteArray> m_pages;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// Headless Chromium with a profile of its own; killed when it goes.
class Browser {
public:
    explicit Browser(const QStringList& extraArguments);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    static QString executable();
    bool started();
    // For a browser that ends by itself (--dump-dom): everything it printed.
    QByteArray output();

private:
    QTemporaryDir m_profile;
    QProcess m_process;
};

// The app mirroring a synthetic phone, for a browser to drive; fails without Chromium, which
// scripts/install-deps.sh installs.
class BrowserAppTest : public ::testing::Test {
protected:
    void SetUp() override;

    AppProcess app;
};

} // namespace pixmoth::test
