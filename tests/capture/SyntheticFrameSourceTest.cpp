/*
 * Runs a SyntheticFrameSource into an appsink and checks how its buffer pool grows, stops at its
 * bound and shrinks again. The fixture builds and starts the pipeline, hold() keeps pulled samples
 * so that their buffers stay in use, and release() gives them back. The source's counters change
 * while the test runs, so the test polls them with a time limit.
 */
#include "capture/synthetic/SyntheticFrameSource.h"

#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <vector>

using pixmoth::capture::synthetic::SyntheticFrameSource;

namespace {

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// The source into an appsink that keeps what the test pulls, as a slow encoder holds frames.
class SyntheticFrameSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gst_init(nullptr, nullptr);
        pipeline = gst_pipeline_new("pool-test");
        sink = gst_element_factory_make("appsink", nullptr);
        ASSERT_TRUE(pipeline && sink && source.element());
        // Frames arrive without waiting for the clock, and the sink queues just the newest one,
        // dropping the older. That queued frame also occupies a pool buffer.
        g_object_set(sink, "sync", FALSE, "max-buffers", 1u, "drop", TRUE, nullptr);
        gst_bin_add_many(GST_BIN(pipeline), source.element(), sink, nullptr);
        ASSERT_TRUE(gst_element_link(source.element(), sink));
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        source.start();
    }

    // Held samples go back before the source stops and the pipeline is taken down. This also runs
    // when an assertion in SetUp fails, hence the check for a null pipeline.
    void TearDown() override
    {
        for (GstSample* sample : held)
            gst_sample_unref(sample);
        source.stop();
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }

    void hold(int count)
    {
        while (int(held.size()) < count) {
            // Gives up after two seconds without a frame, so the caller must check how many it
            // got.
            GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 2 * GST_SECOND);
            if (!sample)
                return;
            held.push_back(sample);
        }
    }

    void release()
    {
        for (GstSample* sample : held)
            gst_sample_unref(sample);
        // Without this, TearDown would unref the same samples again.
        held.clear();
    }

    SyntheticFrameSource source{ 64, 32, 60 };
    GstElement* pipeline = nullptr;
    GstElement* sink = nullptr;
    std::vector<GstSample*> held;
};

TEST_F(SyntheticFrameSourceTest, ConsumersHoldFramesByReferenceUpToTheBoundAndIdleOnesAreGivenBack)
{
    // The test holds one less than the bound because the appsink's queued frame takes the last
    // buffer.
    const int bound = SyntheticFrameSource::maxPooledBuffers();
    // Held frames are the pool's own buffers: it grows to the bound, then skips ticks.
    hold(bound - 1);
    ASSERT_EQ(int(held.size()), bound - 1);
    EXPECT_TRUE(waitFor([&] { return source.framesSkipped() > 0; }));
    EXPECT_EQ(source.pooledBuffers(), bound);

    // Once the consumer lets go, frames flow again and the idle buffers' memory goes back.
    release();
    // Read after the release, so that ticks skipped while the frames were held are not counted
    // against the check at the end.
    const auto skipped = source.framesSkipped();
    EXPECT_TRUE(waitFor([&] { return source.pooledBuffers() <= 4; }));
    const auto pushed = source.framesPushed();
    EXPECT_TRUE(waitFor([&] { return source.framesPushed() > pushed + 30; }));
    EXPECT_EQ(source.framesSkipped(), skipped);
}

} // namespace
