// A server or phone that does not keep to adb's protocol: the app says what went wrong in one
// line, leaves the phone out or ends its mirroring with the failure text, and never hangs.

#include "capture/CaptureManager.h"
#include "capture/gst/GstCaptureLayer.h"
#include "support/AdbStandIn.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::capture;
using namespace pixmoth::test;
using namespace std::chrono_literals;

namespace {

StandInPhone phone()
{
    StandInPhone phone;
    phone.serial = QStringLiteral("BAD0001");
    return phone;
}

std::unique_ptr<CaptureManager> managerOver(const AdbStandIn& standIn)
{
    auto manager = std::make_unique<CaptureManager>(
        std::make_shared<gst::GstCaptureLayer>(QString(), android::AdbServerSettings{ standIn.port(), QString() }));
    QObject::connect(
        manager.get(), &CaptureManager::selectedDeviceChanged, manager.get(), &CaptureManager::mirrorSelectedDevice);
    return manager;
}

// Each case gets its own server, manager and output capture, so a line printed in one case cannot
// satisfy or spoil the next. A phone is plugged in every time, which makes the empty device list a
// result of the broken answer and not of having nothing to list.
TEST(AdbBadInputTest, AServerThatBreaksTheProtocolListsNoPhone)
{
    struct Case {
        const char* what;
        StandInFault fault;
        QString line;
    };
    // The truncated length is worded differently from the other three: the list is said to have
    // ended, not to have been refused.
    const Case cases[] = {
        { "garbage", StandInFault::garbage,
            QStringLiteral("[Capture] The adb server refused the device list: the server answered \u201CHTTP\u201D") },
        { "a truncated length prefix", StandInFault::truncatedLength,
            QStringLiteral("[Capture] The adb server's device list ended: the adb server closed the connection") },
        { "FAIL", StandInFault::refuse,
            QStringLiteral("[Capture] The adb server refused the device list: the stand-in refuses everything") },
        { "closing at once", StandInFault::closeAtOnce,
            QStringLiteral("[Capture] The adb server refused the device list: the adb server closed the connection") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StdoutCapture output;
        AdbStandIn standIn;
        // Set before the manager exists, so its very first request already meets the fault.
        standIn.setFault(c.fault);
        standIn.setPhones({ phone() });
        auto manager = managerOver(standIn);
        EXPECT_TRUE(output.waitFor(c.line));
        // Asked again every second, said once.
        QTest::qWait(1500);
        EXPECT_TRUE(manager->devices().empty());
        EXPECT_FALSE(manager->hasSelectedDevice());
        // This relies on waitFor having taken the first mention out of the capture; a repeat
        // during the 1.5 seconds would still be there for take().
        EXPECT_FALSE(output.take().contains(c.line));
        // At least two list requests prove that the manager did ask again, so the silence is not
        // for want of a retry. With closeAtOnce the minimum is 0, so that case puts no demand on
        // the count.
        EXPECT_GE(standIn.requests().count(QStringLiteral("host:track-devices-l")),
            c.fault == StandInFault::closeAtOnce ? 0 : 2);
    }
}

TEST(AdbBadInputTest, OddListLinesAreSaidAndTheRestIsListed)
{
    StdoutCapture output;
    AdbStandIn standIn;
    standIn.setFault(StandInFault::oddListLines);
    standIn.setPhones({ phone() });
    auto manager = managerOver(standIn);
    // One device is the phone plugged in above, the other comes from the extra lines this fault
    // adds to the list. The line "lonely" gives no device, only the message checked at the end.
    ASSERT_TRUE(waitUntil([&] { return manager->devices().size() == 2; }));
    EXPECT_EQ(manager->devices()[0]->localizedName(), QStringLiteral("Stand In Phone"));
    EXPECT_EQ(manager->devices()[1]->localizedName(), QStringLiteral("Odd Phone"));
    EXPECT_EQ(manager->devices()[1]->uniqueID(), QStringLiteral("adb:serial-odd"));
    EXPECT_TRUE(output.waitFor(
        QStringLiteral("[Capture] The adb server listed a line without a serial and state: \u201Clonely\u201D")));
}

TEST(AdbBadInputTest, APhoneThatCannotStreamEndsItsMirroringWithTheFailureText)
{
    struct Case {
        const char* what;
        StandInFault fault;
        QString status;
    };
    // The first three faults share one text because no picture stream ever begins. Only
    // stopMidFrame gets as far as sending, so it alone is reported as a phone that stopped.
    const Case cases[] = {
        { "garbage", StandInFault::garbage,
            QStringLiteral("Couldn't start mirroring: the phone cannot be reached through adb") },
        { "FAIL", StandInFault::refuse,
            QStringLiteral("Couldn't start mirroring: the phone cannot be reached through adb") },
        { "closing at once", StandInFault::closeAtOnce,
            QStringLiteral("Couldn't start mirroring: the phone cannot be reached through adb") },
        { "a stream that stops mid-picture", StandInFault::stopMidFrame,
            QStringLiteral("Couldn't start mirroring: the phone stopped sending its screen") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AdbStandIn standIn;
        auto manager = managerOver(standIn);
        // The device list is already open when the phone starts to misbehave.
        ASSERT_TRUE(waitUntil([&] { return standIn.requests().contains(QStringLiteral("host:track-devices-l")); }));
        // The order matters: the fault is in place before the phone is plugged in, so the first
        // request to that phone already meets it, while the open list still delivers the phone.
        standIn.setFault(c.fault);
        standIn.setPhones({ phone() });
        ASSERT_TRUE(waitUntil([&] { return manager->devices().size() == 1; }));
        EXPECT_TRUE(waitUntil([&] { return manager->statusMessage() == c.status; }, 15s))
            << manager->statusMessage().toStdString();
        // The phone stays listed, to be tried again.
        EXPECT_EQ(manager->devices().size(), 1u);
    }
}

} // namespace

namespace {

// A port that nothing listens on right now.
std::uint16_t freePort()
{
    // Port 0 lets the system choose a number. The acceptor closes on return, because adb's own
    // server has to be able to bind that port afterwards.
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, { asio::ip::address_v4::loopback(), 0 });
    return acceptor.local_endpoint().port();
}

TEST(AdbServerStartTest, WithoutAdbTheAppSaysOnceWhatToInstall)
{
    // Bound but not listening: connecting is refused, as with no server, and no other test's
    // server can take the port meanwhile and answer in adb's place.
    asio::io_context io;
    // Must live as long as the manager, since closing it would give the port up. Being declared
    // earlier, it is destroyed later.
    asio::ip::tcp::socket reserved(io, asio::ip::tcp::v4());
    reserved.bind({ asio::ip::address_v4::loopback(), 0 });
    const std::uint16_t port = reserved.local_endpoint().port();
    StdoutCapture output;
    // No program has this name, so the attempt to start a server fails and leads to the advice to
    // install adb.
    CaptureManager manager(std::make_shared<gst::GstCaptureLayer>(
        QString(), android::AdbServerSettings{ port, QStringLiteral("pixmoth-test-no-such-adb") }));
    const QString line = QStringLiteral("[Capture] Android phones need adb: install the adb package");
    ASSERT_TRUE(output.waitFor(line));
    QTest::qWait(1500);
    EXPECT_FALSE(output.take().contains(line));
    // The advice goes to the log only; the status keeps its ordinary searching text.
    EXPECT_EQ(manager.statusMessage(), QStringLiteral("Looking for devices\u2026"));
}

TEST(AdbServerStartTest, StartsAdbsOwnServerOnceWhenNoneAnswers)
{
    const QString adb = QStandardPaths::findExecutable(QStringLiteral("adb"));
    if (adb.isEmpty())
        GTEST_SKIP() << "Debian's adb is not installed (package adb)";
    StdoutCapture output;
    QString printed;
    const std::uint16_t port = freePort();
    {
        // The inner block destroys the manager before the server is killed below. Otherwise it
        // could notice the loss and start another server, which would upset the count of "starting
        // one".
        CaptureManager manager(std::make_shared<gst::GstCaptureLayer>(
            QString(), android::AdbServerSettings{ port, QStringLiteral("adb") }));
        EXPECT_TRUE(waitUntil(
            [&] {
                // take() hands over only what is new, so the pieces are joined here: the awaited
                // line may arrive in parts, and the final count needs the whole output.
                printed += output.take();
                return printed.contains(QStringLiteral("[Capture] Watching the adb server on port %1").arg(port));
            },
            30s));
    }
    printed += output.take();
    // The server outlives the app, as adb's servers do; the test ends it.
    QProcess kill;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points kill-server at the server this test started, and not at one the user may be running
    // on the default port.
    environment.insert(QStringLiteral("ANDROID_ADB_SERVER_PORT"), QString::number(port));
    kill.setProcessEnvironment(environment);
    kill.start(adb, { QStringLiteral("kill-server") });
    kill.waitForFinished(30'000);
    EXPECT_EQ(printed.count(QStringLiteral("starting one")), 1) << printed.toStdString();
}

} // namespace
