/*
 * Checks the node probe and the udev watcher against the machine the tests run on. No particular
 * device is expected: the probe gets a missing path and an ordinary file, and the watcher's
 * listings are compared with each other.
 */
#include "capture/v4l2/UdevVideoWatcher.h"
#include "capture/v4l2/V4l2NodeProbe.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <gtest/gtest.h>

using namespace pixmoth::capture;
using namespace pixmoth::capture::v4l2;

namespace {

TEST(V4l2NodeProbe, AnswersNothingForWhatIsNotAVideoNode)
{
    EXPECT_FALSE(probeV4l2Node(QStringLiteral("/dev/video-gone-4711")).has_value());
    // Opens, but does not answer VIDIOC_QUERYCAP.
    QTemporaryFile file;
    // A QTemporaryFile has no file name until it is opened, so this must come before fileName() is
    // used.
    ASSERT_TRUE(file.open());
    EXPECT_FALSE(probeV4l2Node(file.fileName()).has_value());
    // Opening works here, so the result is 0 even though the probe found no video node.
    EXPECT_EQ(v4l2OpenError(file.fileName()), 0);
    EXPECT_EQ(v4l2OpenError(QStringLiteral("/dev/video-gone-4711")), ENOENT);
}

TEST(UdevVideoWatcher, ListsOnlyVideoNodesThatExist)
{
    UdevVideoWatcher watcher;
    QStringList nodes;
    for (const DeviceKeys& keys : watcher.nodes()) {
        EXPECT_TRUE(keys.node.startsWith(QStringLiteral("/dev/"))) << keys.node.toStdString();
        EXPECT_TRUE(QFileInfo::exists(keys.node)) << keys.node.toStdString();
        nodes << keys.node;
    }
    // Each listing releases what it read: asked again, and beside a second watcher, it lists the same.
    UdevVideoWatcher other;
    for (UdevVideoWatcher* asked : { &watcher, &other }) {
        QStringList again;
        for (const DeviceKeys& keys : asked->nodes())
            again << keys.node;
        // The order counts too, and on a machine without video nodes both lists are simply empty.
        EXPECT_EQ(again, nodes);
    }
}

} // namespace
