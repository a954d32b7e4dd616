#include "app/SingleInstance.h"

#include "support/TestSupport.h"

#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace pixmoth;
using namespace pixmoth::app;

namespace {

QString uniqueKey()
{
    return QStringLiteral("pixmoth-test-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
}

TEST(SingleInstanceTest, FirstLaunchFindsNobodyAndBecomesTheInstance)
{
    SingleInstance first(uniqueKey());
    EXPECT_FALSE(first.notifyRunningInstance());
    EXPECT_TRUE(first.listen());
}

TEST(SingleInstanceTest, SecondLaunchAsksTheFirstToShowItsWindow)
{
    const QString key = uniqueKey();
    SingleInstance first(key);
    ASSERT_TRUE(first.listen());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    // The second launch blocks on its socket, so the first must answer from another event loop
    // turn: run the second's request on a worker thread.
    std::atomic<int> answered = -1;
    std::thread second([&] {
        SingleInstance other(key);
        answered = other.notifyRunningInstance() ? 1 : 0;
    });
    EXPECT_TRUE(test::waitUntil([&] { return answered != -1; }));
    second.join();
    EXPECT_EQ(answered, 1);
    EXPECT_TRUE(test::waitUntil([&] { return activations.count() == 1; }));
}

TEST(SingleInstanceTest, SocketLeftByACrashedInstanceIsReclaimed)
{
    const QString key = uniqueKey();
    // A server that vanished without removing its socket file leaves the name behind.
    auto stale = std::make_unique<QLocalServer>();
    ASSERT_TRUE(stale->listen(key));
    const QString path = stale->fullServerName();
    stale->close();
    QFile placeholder(path);
    ASSERT_TRUE(placeholder.open(QIODevice::WriteOnly));
    placeholder.close();

    SingleInstance next(key);
    EXPECT_FALSE(next.notifyRunningInstance());
    EXPECT_TRUE(next.listen());
}

} // namespace
