#include "capture/android/H264AccessUnits.h"

#include <QString>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

using namespace pixmoth::capture::android;

namespace {

struct Picture {
    QByteArray bytes;
    bool keyframe = false;
};

// An H.264 stream as a phone sends it, one access unit per picture, made by x264 now.
std::vector<Picture> encodedPictures(int count, int keyframeInterval)
{
    const QByteArray description
        = QStringLiteral("videotestsrc num-buffers=%1 pattern=smpte horizontal-speed=5 ! "
                         "video/x-raw,format=I420,width=160,height=320,framerate=30/1 ! "
                         "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=%2 ! "
                         "video/x-h264,stream-format=byte-stream,alignment=au ! appsink name=out sync=false")
              .arg(count)
              .arg(keyframeInterval)
              .toUtf8();
    std::vector<Picture> pictures;
    GstElement* pipeline = gst_parse_launch(description.constData(), nullptr);
    if (!pipeline)
        return pictures;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        pictures.push_back({ QByteArray(reinterpret_cast<const char*>(map.data), qsizetype(map.size)),
            !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT) });
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return pictures;
}

TEST(H264AccessUnitsTest, CutsTheStreamIntoItsPicturesWhateverTheReads)
{
    const std::vector<Picture> pictures = encodedPictures(40, 15);
    ASSERT_EQ(pictures.size(), 40u);
    QByteArray stream;
    for (const Picture& picture : pictures)
        stream += picture.bytes;

    // Pieces of one byte, of a few, of a read's size, and the whole at once.
    for (const qsizetype pieceSize : { qsizetype(1), qsizetype(7), qsizetype(4096), stream.size() }) {
        SCOPED_TRACE(pieceSize);
        H264AccessUnits units;
        std::vector<H264AccessUnit> out;
        std::int64_t arrival = 0;
        for (qsizetype at = 0; at < stream.size(); at += pieceSize)
            for (H264AccessUnit& unit : units.feed(stream.mid(at, pieceSize), ++arrival))
                out.push_back(std::move(unit));
        for (H264AccessUnit& unit : units.flush())
            out.push_back(std::move(unit));
        ASSERT_EQ(out.size(), pictures.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].bytes, pictures[i].bytes) << i;
            EXPECT_EQ(out[i].keyframe, pictures[i].keyframe) << i;
            EXPECT_EQ(out[i].parameterSets, pictures[i].keyframe) << i;
        }
        EXPECT_EQ(units.droppedBytes(), 0u);
        // Each unit is stamped with the arrival of its last byte, so stamps never go back.
        for (std::size_t i = 1; i < out.size(); ++i)
            EXPECT_LE(out[i - 1].arrival, out[i].arrival);
    }
}

TEST(H264AccessUnitsTest, APauseEndsThePictureAndWhatFollowsMustStartAnew)
{
    const std::vector<Picture> pictures = encodedPictures(3, 30);
    ASSERT_EQ(pictures.size(), 3u);
    H264AccessUnits units;
    // Bytes before the first start code are no stream to place.
    EXPECT_TRUE(units.feed(QByteArrayLiteral("\x07\x08garbage"), 1).empty());
    EXPECT_TRUE(units.feed(pictures[0].bytes, 2).empty());
    auto flushed = units.flush();
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(flushed[0].bytes, pictures[0].bytes);
    EXPECT_TRUE(flushed[0].keyframe);
    EXPECT_EQ(units.droppedBytes(), 9u);

    // A picture cut by a pause: its tail has no start code and is dropped, the next one is kept.
    const QByteArray second = pictures[1].bytes;
    units.feed(second.left(second.size() / 2), 3);
    ASSERT_EQ(units.flush().size(), 1u);
    EXPECT_TRUE(units.feed(second.mid(second.size() / 2), 4).empty());
    units.feed(pictures[2].bytes, 5);
    flushed = units.flush();
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(flushed[0].bytes, pictures[2].bytes);
    EXPECT_FALSE(flushed[0].keyframe);
}

} // namespace
