/*
 * Checks how an H.264 encoder is chosen without needing real hardware: it registers fake encoder
 * elements, each limited to one profile, and compares what the probe picks from given lists of
 * them. The fixture's set-up puts the fakes into the GStreamer registry, so the tests can name
 * them as candidates. One test then builds a pipeline around the chosen encoder and reads the
 * profile back from the encoded stream. GStreamer has to be initialised before the set-up runs.
 */
#include "capture/gst/H264EncoderChoice.h"
#include "support/TestSupport.h"

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>
#include <string>

using namespace pixmoth::capture::gst;

namespace {

// A stand-in for a hardware encoder that offers only some profiles: x264 behind a caps filter,
// registered under a hardware-like name and rank. Each registered name gets a type of its own
// whose class remembers the caps it may produce.
struct StandInEncoder {
    GstBin parent;
};

struct StandInEncoderClass {
    GstBinClass parentClass;
    const char* outputCaps;
};

// Runs once for each registered type and keeps the pointer without copying the text. The caps
// string must therefore outlive the type; the fixture passes string literals.
void standInClassInit(gpointer klass, gpointer outputCaps)
{
    auto* encoderClass = static_cast<StandInEncoderClass*>(klass);
    encoderClass->outputCaps = static_cast<const char*>(outputCaps);
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Stand-in hardware H.264 encoder",
        "Codec/Encoder/Video/Hardware", "x264 limited to some profiles", "Pixmoth");
    static GstStaticPadTemplate sinkTemplate
        = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));
    // Names no profile, so a fake does not show its limit here; only the caps filter inside an
    // instance enforces it.
    static GstStaticPadTemplate srcTemplate
        = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-h264"));
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &sinkTemplate);
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &srcTemplate);
}

void standInInit(GTypeInstance* instance, gpointer klass)
{
    GstBin* bin = GST_BIN(instance);
    GstElement* encoder = gst_element_factory_make("x264enc", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    gst_util_set_object_arg(G_OBJECT(encoder), "speed-preset", "ultrafast");
    // The tools that make its stream really Main or High, not a Baseline stream labelled so.
    g_object_set(encoder, "cabac", TRUE, "dct8x8", TRUE, nullptr);
    // The class passed in is that of the type being created, so each fake reads its own caps from
    // it.
    GstCaps* caps = gst_caps_from_string(static_cast<StandInEncoderClass*>(klass)->outputCaps);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // The bin takes over both elements, and they are linked only once they share a parent.
    gst_bin_add_many(bin, encoder, filter, nullptr);
    gst_element_link(encoder, filter);
    GstPad* sink = gst_element_get_static_pad(encoder, "sink");
    GstPad* src = gst_element_get_static_pad(filter, "src");
    // Ghost pads expose the inner encoder's input and the filter's output as the bin's own pads.
    // They hold their targets themselves, so the references fetched above are given back below.
    gst_element_add_pad(GST_ELEMENT(bin), gst_ghost_pad_new("sink", sink));
    gst_element_add_pad(GST_ELEMENT(bin), gst_ghost_pad_new("src", src));
    gst_object_unref(sink);
    gst_object_unref(src);
}

// Registers (once per name) a stand-in that produces only `outputCaps`.
void registerStandIn(const char* name, const char* outputCaps)
{
    // The set-up runs again for the next test in the same process, but a GType name can be
    // registered only once, so a repeated call stops here.
    if (GstElementFactory* existing = gst_element_factory_find(name)) {
        gst_object_unref(existing);
        return;
    }
    GTypeInfo info{};
    info.class_size = sizeof(StandInEncoderClass);
    info.class_init = standInClassInit;
    // Arrives in standInClassInit as its second argument.
    info.class_data = outputCaps;
    info.instance_size = sizeof(StandInEncoder);
    info.instance_init = standInInit;
    const std::string typeName = std::string("PixmothStandIn_") + name;
    const GType type = g_type_register_static(GST_TYPE_BIN, typeName.c_str(), &info, GTypeFlags(0));
    ASSERT_TRUE(gst_element_register(nullptr, name, GST_RANK_PRIMARY + 1, type));
}

class H264EncoderProbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerStandIn("standinh264enc_main", "video/x-h264,profile=(string)main");
        registerStandIn("standinh264enc_high", "video/x-h264,profile=(string)high");
        registerStandIn("standinh264enc_baseline", "video/x-h264,profile=(string)constrained-baseline");
        // Only a profile browsers do not play.
        registerStandIn("standinh264enc_444", "video/x-h264,profile=(string)high-4:4:4");
    }
};

// The first usable candidate in list order wins, not the one with the best profile: in the mixed
// list the unknown name and the 4:4:4 encoder are passed over, and Main is taken although High
// follows. With no usable candidate, or an empty list, the software x264enc in High is expected.
TEST_F(H264EncoderProbe, AcceptsOnlyWhatRecordingDemandsAndFallsBackToTheBestPlayableProfile)
{
    struct Case {
        std::vector<std::string> candidates;
        H264EncoderChoice chosen;
    };
    const Case cases[] = {
        { { "standinh264enc_high" }, { "standinh264enc_high", true, "high" } },
        // Offers Main only: accepted in Main, never claimed as High.
        { { "standinh264enc_main" }, { "standinh264enc_main", true, "main" } },
        { { "standinh264enc_baseline" }, { "standinh264enc_baseline", true, "constrained-baseline" } },
        { { "standinh264enc_444" }, { "x264enc", false, "high" } },
        { { "no-such-h264enc", "standinh264enc_444", "standinh264enc_main", "standinh264enc_high" },
            { "standinh264enc_main", true, "main" } },
        { {}, { "x264enc", false, "high" } },
    };
    for (const Case& c : cases) {
        const H264EncoderChoice chosen = probeH264Encoders(c.candidates);
        EXPECT_EQ(chosen.factoryName, c.chosen.factoryName);
        EXPECT_EQ(chosen.hardware, c.chosen.hardware) << chosen.factoryName;
        EXPECT_EQ(chosen.profile, c.chosen.profile) << chosen.factoryName;
    }
}

// Checks the encoded stream itself, not just the returned choice. The source ends after five
// frames, so the end of stream makes the encoder give out whatever it still holds, and h264parse
// puts the profile it finds into the caps.
TEST_F(H264EncoderProbe, TheChosenProfileIsWhatTheRecordingBranchGets)
{
    const H264EncoderChoice chosen = probeH264Encoders({ "standinh264enc_main" });
    ASSERT_EQ(chosen.profile, "main");
    GstElement* pipeline
        = gst_parse_launch("videotestsrc num-buffers=5 ! video/x-raw,format=I420,width=640,height=360,framerate=30/1 ! "
                           "capsfilter name=raw",
            nullptr);
    ASSERT_TRUE(pipeline);
    GstElement* raw = gst_bin_get_by_name(GST_BIN(pipeline), "raw");
    GstElement* encoder = makeH264Encoder(chosen, 30);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstCaps* caps = recordingH264Caps(chosen);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    GstElement* parser = gst_element_factory_make("h264parse", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    // A null would end the null-terminated argument lists below early, so the elements are checked
    // first.
    ASSERT_TRUE(encoder && filter && parser && sink);
    gst_bin_add_many(GST_BIN(pipeline), encoder, filter, parser, sink, nullptr);
    ASSERT_TRUE(gst_element_link_many(raw, encoder, filter, parser, sink, nullptr));
    // This one came from a lookup that returned a reference; the bin owns the elements added
    // above.
    gst_object_unref(raw);
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
    ASSERT_TRUE(sample);
    // The text belongs to the sample's caps, so it is compared before the sample is released.
    EXPECT_STREQ(gst_structure_get_string(gst_caps_get_structure(gst_sample_get_caps(sample), 0), "profile"), "main");
    gst_sample_unref(sample);
    // An element must be back in the NULL state before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

// Two announcements in a row must print a single line. The expected text is built from the choice
// itself, so the test does not depend on which encoder the machine offers.
TEST(H264EncoderAnnouncement, IsPrintedOnceAtTheFirstRecording)
{
    pixmoth::test::StdoutCapture out;
    startH264EncoderProbe();
    const H264EncoderChoice& choice = h264EncoderChoice();
    announceH264Encoder(choice);
    announceH264Encoder(choice);
    EXPECT_EQ(out.take(), QStringLiteral("[Recording] Encoder: ") + QString::fromStdString(choice.factoryName) + '\n');
}

} // namespace
