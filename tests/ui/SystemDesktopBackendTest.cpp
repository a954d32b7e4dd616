/*
 * Drives the desktop backend over a session bus private to the test and records the two ways a
 * request can leave it: a ShowItems call on the bus, or a file URL handed to QDesktopServices. The
 * fixture installs the URL handler and starts the bus; a test then decides which peers exist: a
 * file manager, a bus without one, or no connection at all. Tests with a bus wait for the outcome,
 * while the one without reads it straight after the call.
 */
#include "ui/SystemDesktopBackend.h"

#include "support/PrivateSessionBus.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::test;

// Stands in for the desktop's file manager on a private bus (no CI machine runs one).
class FileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;

public Q_SLOTS:
    // QtDBus finds this slot by its name and argument types, so a changed parameter list would
    // leave the call unanswered.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        shown << uris;
    }
};

// Takes the URLs that would have gone to the desktop's default applications.
class OpenedURLs : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    // The URL handler calls this by name through the meta-object, so it has to stay a slot taking
    // one QUrl.
    void open(const QUrl& url) { urls << url; }
};

namespace {

class SystemDesktopBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        // A bus of our own that starts no services, so no real file manager can answer.
        if (!bus.start())
            GTEST_SKIP() << bus.error().toStdString();
    }

    void TearDown() override
    {
        // The handler is set for the whole process and points at the fixture's member, so it has
        // to go before that member is destroyed. TearDown also runs when SetUp skipped the test.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    QDBusConnection connect(const QString& name) { return bus.connect(name); }

    PrivateSessionBus bus;
    OpenedURLs opened;
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/videos/Screen 2025-01-31 at 10.15.00.mp4"));
};

TEST_F(SystemDesktopBackendTest, RevealAsksTheFileManagerToShowTheFile)
{
    QDBusConnection serviceSide = connect(QStringLiteral("file-manager"));
    FileManagerService service;
    ASSERT_TRUE(serviceSide.registerObject(
        QStringLiteral("/org/freedesktop/FileManager1"), &service, QDBusConnection::ExportAllSlots));
    // The name comes after the object: whoever sees the name on the bus can already reach the
    // object.
    ASSERT_TRUE(serviceSide.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    ui::SystemDesktopBackend backend(connect(QStringLiteral("app")));
    QSignalSpy fellBack(&backend, &ui::SystemDesktopBackend::revealFellBack);
    backend.reveal(file);
    ASSERT_TRUE(waitUntil([&] { return !service.shown.isEmpty(); }));
    // The URI travels percent-encoded: the spaces in the file's name arrive as %20.
    EXPECT_EQ(service.shown.first(), QStringList{ QString::fromUtf8(file.toEncoded()) });
    // A fallback could still arrive after the call was received, so the two checks for its absence
    // wait a little.
    QTest::qWait(50);
    EXPECT_EQ(fellBack.count(), 0);
    EXPECT_TRUE(opened.urls.isEmpty());
}

TEST_F(SystemDesktopBackendTest, RevealOpensTheFolderWhenNoFileManagerAnswers)
{
    ui::SystemDesktopBackend backend(connect(QStringLiteral("app")));
    backend.reveal(file);
    ASSERT_TRUE(waitUntil([&] { return !opened.urls.isEmpty(); }));
    EXPECT_EQ(opened.urls, QList<QUrl>{ QUrl::fromLocalFile(QStringLiteral("/videos")) });
}

TEST_F(SystemDesktopBackendTest, WithoutABusRevealOpensTheFolderAtOnce)
{
    ui::SystemDesktopBackend backend(QDBusConnection(QStringLiteral("not connected")));
    backend.reveal(file);
    // No waiting here: the folder has to be opened before reveal() returns.
    EXPECT_EQ(opened.urls, QList<QUrl>{ QUrl::fromLocalFile(QStringLiteral("/videos")) });
    backend.open(file);
    EXPECT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(opened.urls.last(), file);
}

} // namespace

#include "SystemDesktopBackendTest.moc"
