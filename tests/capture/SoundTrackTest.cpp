#include "capture/sound/SoundTrack.h"

#include "capture/gst/GstRef.h"

#include <gtest/gtest.h>

using namespace pixmoth::capture;
using namespace pixmoth::capture::gst;
using namespace pixmoth::capture::sound;

namespace {

int refCount(GstPad* pad)
{
    return int(GST_OBJECT_REFCOUNT_VALUE(pad));
}

class SoundTrackPads : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (aacEncoderChoice().factoryName.empty())
            GTEST_SKIP() << "neither avenc_aac nor voaacenc is installed";
        if (!elementFactoryExists("mp4mux"))
            GTEST_SKIP() << "mp4mux is not installed";
        muxer = gst_element_factory_make("mp4mux", nullptr);
        gst_bin_add(GST_BIN(bin.get()), muxer);
        QString why;
        track = SoundTrack::build(bin.get(), muxer, aacEncoderChoice(), &why);
        ASSERT_TRUE(track) << why.toStdString();
    }

    const GstRef<GstElement> bin{ GST_ELEMENT(gst_object_ref_sink(gst_bin_new("recording"))) };
    GstElement* muxer = nullptr;
    std::shared_ptr<SoundTrack> track;
};

// The track keeps one reference to its own sink pad and one to the tee pad it is fed from, gives a
// replaced tee pad's back at once and both when it goes; the pads it only links hold none of its.
TEST_F(SoundTrackPads, HoldOneReferenceOfTheTrackEachAndAllAreGivenBack)
{
    const GstRef<GstPad> sink(GST_PAD(gst_object_ref(track->sinkPad())));
    // The bin's, the track's, the test's.
    EXPECT_EQ(refCount(sink.get()), 3);
    const GstRef<GstPad> muxerPad(gst_element_get_static_pad(muxer, "audio_0"));
    ASSERT_TRUE(muxerPad);
    EXPECT_TRUE(gst_pad_is_linked(muxerPad.get()));
    EXPECT_EQ(refCount(muxerPad.get()), 2);

    const GstRef<GstElement> tee = makeOwnedElement("tee");
    const GstRef<GstPad> teePad(gst_element_request_pad_simple(tee.get(), "src_%u"));
    const int teePadRefs = refCount(teePad.get());
    track->setSourcePad(teePad.get());
    EXPECT_EQ(refCount(teePad.get()), teePadRefs + 1);
    track->setSourcePad(teePad.get());
    EXPECT_EQ(refCount(teePad.get()), teePadRefs + 1);
    track->setSourcePad(nullptr);
    EXPECT_EQ(refCount(teePad.get()), teePadRefs);
    track->setSourcePad(teePad.get());

    // The picture ended: the track waits a second for its sound on a clock id of its own, which
    // goes with it.
    track->pictureStarted(0);
    track->pictureEncoded(0);
    track->pictureEnded(2 * GST_SECOND);
    track.reset();
    EXPECT_EQ(refCount(sink.get()), 2);
    EXPECT_EQ(refCount(teePad.get()), teePadRefs);
    EXPECT_EQ(refCount(muxerPad.get()), 2);
}

// Ended while it is fed from a linked tee pad, the track unlinks it once the pad is idle and ends
// its own input; the reference the unlinking holds on its sink pad is given back with it.
TEST_F(SoundTrackPads, EndingFromALinkedTeePadUnlinksItAndGivesTheSinkPadBack)
{
    const GstRef<GstPad> sink(GST_PAD(gst_object_ref(track->sinkPad())));
    const GstRef<GstElement> tee = makeOwnedElement("tee");
    const GstRef<GstPad> teePad(gst_element_request_pad_simple(tee.get(), "src_%u"));
    const int teePadRefs = refCount(teePad.get());
    ASSERT_EQ(gst_pad_link(teePad.get(), sink.get()), GST_PAD_LINK_OK);
    track->setSourcePad(teePad.get());

    // A pad that streams nothing is idle: the probe runs at once.
    track->endNow();
    EXPECT_FALSE(gst_pad_is_linked(teePad.get()));
    EXPECT_EQ(refCount(sink.get()), 3);
    track.reset();
    EXPECT_EQ(refCount(sink.get()), 2);
    EXPECT_EQ(refCount(teePad.get()), teePadRefs);
}

} // namespace
