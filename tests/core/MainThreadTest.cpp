/*
 * Checks that work posted to the main thread runs there, in order and not before its event loop
 * does, and that it is dropped once its context object is gone. The tests post from a std::thread
 * and join it before the event loop runs, so the posts are queued by the time anything is checked.
 */
#include "core/MainThread.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace pixmoth;
using namespace pixmoth::core;
using pixmoth::test::waitUntil;

namespace {

// Lets the main thread's event loop run the work posted so far.
void drainMainThread()
{
    // Later passes pick up work that was posted while an earlier pass ran.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

TEST(PostToMainThread, WorkFromAnotherThreadRunsOnTheMainThreadInOrder)
{
    QObject context;
    std::vector<int> order;
    std::vector<QThread*> threads;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            postToMainThread(&context, [&, i] {
                // Needs its own copy of i, as the loop has ended by the time this runs.
                order.push_back(i);
                threads.push_back(QThread::currentThread());
            });
    });
    // After the join, the vectors are touched by the main thread alone and need no lock.
    worker.join();
    // Nothing runs before the event loop does.
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{ 0, 1, 2 }));
    for (QThread* thread : threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST(PostToMainThread, WorkIsDroppedWhenItsContextIsGoneBeforeItRuns)
{
    int ran = 0;
    auto context = std::make_unique<QObject>();
    std::thread([&] { postToMainThread(context.get(), [&] { ++ran; }); }).join();
    context.reset();
    // Work posted with a null context is dropped too.
    postToMainThread(static_cast<QObject*>(nullptr), [&] { ++ran; });
    drainMainThread();
    EXPECT_EQ(ran, 0);
}

TEST(PostToMainThread, GuardedWorkGetsTheObjectOnlyWhileItLives)
{
    auto living = std::make_unique<QObject>();
    auto dying = std::make_unique<QObject>();
    const QPointer<QObject> livingGuard(living.get());
    const QPointer<QObject> dyingGuard(dying.get());
    std::vector<QObject*> reached;
    std::thread([&] {
        postToMainThread(livingGuard, [&](QObject& object) { reached.push_back(&object); });
        postToMainThread(dyingGuard, [&](QObject& object) { reached.push_back(&object); });
    }).join();
    // Destroyed on the main thread after the post, before the event loop runs the work.
    dying.reset();
    drainMainThread();
    // The closure must receive the very object its guard points to, and the destroyed one must not
    // be reached.
    EXPECT_EQ(reached, (std::vector<QObject*>{ living.get() }));
}
