/*
 * Checks the stamp that puts a 32-bit time into a frame as black and white blocks. The first half
 * works on block values alone, comparing blocksOf() with hand-written tables and feeding its
 * result back to decode(). The second half runs a synthetic device through a real pipeline:
 * DeviceFrame starts it on construction, pull() maps one frame, blocks() reads the grid back from
 * the luma, and decode() gives the time. Pixels may be read only between a successful pull() and
 * unmap().
 */
#include "capture/synthetic/FrameStamp.h"

#include "capture/synthetic/SyntheticDeviceList.h"

#include <QCoreApplication>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace pixmoth::capture::gst;
using namespace pixmoth::capture::synthetic;

namespace {

struct LayoutCase {
    std::uint32_t value;
    // Blocks of rows 1 to 4 that are white, counted from the top left.
    std::vector<int> white;
};

// Found by GoogleTest through the argument's type, so a failing case is named by its value instead
// of a dump of its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.value;
}

class FrameStampLayout : public ::testing::TestWithParam<LayoutCase> { };

TEST_P(FrameStampLayout, SyncRowThenTheValueMostSignificantBitFirst)
{
    // Block 0 holds bit 31 of the value and block 31 holds bit 0. So 0x00010000, which has bit 16
    // set, turns block 31 - 16 = 15 white.
    const LayoutCase& c = GetParam();
    const FrameStamp::Blocks blocks = FrameStamp::blocksOf(c.value);
    // Even columns of row 0 are white and odd ones black. The 32 value blocks follow directly, so
    // value block n sits at index columns + n.
    for (int column = 0; column < FrameStamp::columns; ++column)
        EXPECT_EQ(blocks[std::size_t(column)], column % 2 == 0) << "sync block " << column;
    for (int bit = 0; bit < 32; ++bit) {
        const bool white = std::find(c.white.begin(), c.white.end(), bit) != c.white.end();
        EXPECT_EQ(blocks[std::size_t(FrameStamp::columns + bit)], white) << "block " << bit;
    }
    EXPECT_EQ(FrameStamp::decode(blocks), c.value);
}

INSTANTIATE_TEST_SUITE_P(Table, FrameStampLayout,
    ::testing::Values(LayoutCase{ 0, {} }, LayoutCase{ 0x80000001u, { 0, 31 } }, LayoutCase{ 0x00010000u, { 15 } },
        LayoutCase{ 0xF0000000u, { 0, 1, 2, 3 } }, LayoutCase{ 0x000000FFu, { 24, 25, 26, 27, 28, 29, 30, 31 } }));

TEST(FrameStamp, AGridWithoutTheSyncRowDecodesToNothing)
{
    FrameStamp::Blocks blocks = FrameStamp::blocksOf(1234567);
    // Column 3 is odd and must be black, so this one block breaks the sync row while the value
    // blocks stay intact. The empty grid below fails too, as its even columns are black.
    blocks[3] = true;
    EXPECT_EQ(FrameStamp::decode(blocks), std::nullopt);
    EXPECT_EQ(FrameStamp::decode(FrameStamp::Blocks{}), std::nullopt);
}

// One I420 frame of a synthetic device built from an entry, from its own source bin.
class DeviceFrame {
public:
    explicit DeviceFrame(const QString& entry)
        : m_devices(entry)
    {
        gst_init(nullptr, nullptr);
        // An entry that does not give exactly one device leaves m_sink null, which pull() reports
        // as false. A constructor cannot use ASSERT, so the test's check of pull() catches it.
        if (m_devices.devices().size() != 1)
            return;
        QString error;
        m_source = m_devices.devices().front()->createSource(error);
        if (!m_source)
            return;
        m_pipeline = gst_pipeline_new("stamp-test");
        m_sink = gst_element_factory_make("appsink", nullptr);
        // The sink does not wait for the clock and keeps one buffer, dropping the older one when a
        // new one comes, so the pipeline does not stall before pull() is called.
        g_object_set(m_sink, "sync", FALSE, "max-buffers", 1u, "drop", TRUE, nullptr);
        gst_bin_add_many(GST_BIN(m_pipeline), m_source->bin(), m_sink, nullptr);
        if (!gst_element_link(m_source->bin(), m_sink))
            return;
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
        // Told after the pipeline was set to PLAYING; the destructor makes the matching
        // willStopRunning() call before it goes to NULL.
        m_source->didStartRunning();
    }
    ~DeviceFrame()
    {
        if (m_sample)
            gst_sample_unref(m_sample);
        if (m_source)
            m_source->willStopRunning();
        if (m_pipeline) {
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            // The source's bin leaves the stopped pipeline while m_source still exists: members
            // are destroyed after this body has run.
            gst_bin_remove(GST_BIN(m_pipeline), m_source->bin());
            gst_object_unref(m_pipeline);
        }
    }

    // Maps the next frame; false when none came.
    bool pull()
    {
        if (!m_sink)
            return false;
        // Waits at most five seconds and gives null on a timeout. The sample is kept in a member
        // because its caps and buffer are only borrowed from it.
        m_sample = gst_app_sink_try_pull_sample(GST_APP_SINK(m_sink), 5 * GST_SECOND);
        GstCaps* caps = m_sample ? gst_sample_get_caps(m_sample) : nullptr;
        if (!caps || !gst_video_info_from_caps(&m_info, caps))
            return false;
        GstBuffer* buffer = gst_sample_get_buffer(m_sample);
        if (!gst_video_frame_map(&m_frame, &m_info, buffer, GST_MAP_READ))
            return false;
        m_mapped = true;
        return true;
    }
    void unmap()
    {
        if (m_mapped)
            gst_video_frame_unmap(&m_frame);
        m_mapped = false;
    }

    std::uint8_t at(int plane, int x, int y) const
    {
        const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&m_frame, plane));
        // Rows can be padded, so a row starts at y times the stride, not y times the width. For
        // planes 1 and 2 of I420, x and y count chroma samples, half the luma's in both
        // directions.
        return data[std::ptrdiff_t(y) * GST_VIDEO_FRAME_PLANE_STRIDE(&m_frame, plane) + x];
    }
    GstVideoFormat format() const { return GST_VIDEO_INFO_FORMAT(&m_info); }

    // The grid as the frame's luma shows it: every pixel of each block must be black or white
    // alike; nothing when one is not.
    std::optional<FrameStamp::Blocks> blocks() const
    {
        FrameStamp::Blocks blocks{};
        for (int row = 0; row < FrameStamp::rows; ++row) {
            for (int column = 0; column < FrameStamp::columns; ++column) {
                const int x0 = FrameStamp::left + column * FrameStamp::block;
                const int y0 = FrameStamp::top + row * FrameStamp::block;
                const std::uint8_t first = at(0, x0, y0);
                // The compare is exact, without tolerance, which works because the frame is raw
                // and has not been through a lossy encoder.
                if (first != FrameStamp::whiteLuma && first != FrameStamp::blackLuma)
                    return std::nullopt;
                for (int y = y0; y < y0 + FrameStamp::block; ++y)
                    for (int x = x0; x < x0 + FrameStamp::block; ++x)
                        if (at(0, x, y) != first)
                            return std::nullopt;
                // Row by row from the top left, the same order blocksOf() uses, so the result can
                // go straight to decode().
                blocks[std::size_t(row * FrameStamp::columns + column)] = first == FrameStamp::whiteLuma;
            }
        }
        return blocks;
    }

private:
    // Declared before m_source, so the list outlives the source made from its device.
    SyntheticDeviceList m_devices;
    std::unique_ptr<GstCaptureSource> m_source;
    GstElement* m_pipeline = nullptr;
    GstElement* m_sink = nullptr;
    GstSample* m_sample = nullptr;
    GstVideoInfo m_info{};
    GstVideoFrame m_frame{};
    bool m_mapped = false;
};

TEST(FrameStamp, AStampedDeviceFrameCarriesTheMonotonicTimeItWasMade)
{
    // Read before the device exists, since its constructor already starts the pipeline. The
    // unsigned differences below survive a wrap: with before 0xFFFFFFF0, stamp 0x10 and after 0x20
    // they are 0x20 and 0x30, and the check holds.
    const std::uint32_t before = FrameStamp::now();
    DeviceFrame device(QStringLiteral("Studio iPhone=1170x2532@60+stamp"));
    ASSERT_TRUE(device.pull());
    const std::uint32_t after = FrameStamp::now();
    // The chroma loop needs U and V in planes of their own, as I420 has them.
    ASSERT_EQ(device.format(), GST_VIDEO_FORMAT_I420);
    const std::optional<FrameStamp::Blocks> blocks = device.blocks();
    ASSERT_TRUE(blocks) << "a block is not solid black or white";
    const std::optional<std::uint32_t> stamp = FrameStamp::decode(*blocks);
    ASSERT_TRUE(stamp) << "no sync row";
    // Made between the two readings (the clock's low bits may wrap in between).
    EXPECT_LE(std::uint32_t(*stamp - before), std::uint32_t(after - before));
    // Neutral chroma under the whole grid, whatever the picture has there.
    for (int plane = 1; plane <= 2; ++plane)
        for (int y = FrameStamp::top / 2; y < (FrameStamp::top + FrameStamp::height) / 2; ++y)
            for (int x = FrameStamp::left / 2; x < (FrameStamp::left + FrameStamp::width) / 2; ++x)
                ASSERT_EQ(device.at(plane, x, y), 128) << "plane " << plane << " at " << x << "," << y;
    device.unmap();
}

TEST(FrameStamp, OnlyStampedDevicesCarryTheGrid)
{
    DeviceFrame device(QStringLiteral("Studio iPhone=1170x2532@60"));
    ASSERT_TRUE(device.pull());
    const std::optional<FrameStamp::Blocks> blocks = device.blocks();
    // Passes when a block is not solid as well as when the blocks are solid but have no sync row.
    // The check of pull() above ensures that a real frame was looked at.
    EXPECT_FALSE(blocks && FrameStamp::decode(*blocks));
    device.unmap();
}

} // namespace
