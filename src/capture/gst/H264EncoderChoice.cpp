#include "capture/gst/H264EncoderChoice.h"

#include "capture/gst/GstRef.h"
#include "core/DiagnosticLine.h"

#include <future>
#include <mutex>

namespace pixmoth::capture::gst {

namespace {

bool hasProperty(GstElement* element, const char* name)
{
    return g_object_class_find_property(G_OBJECT_GET_CLASS(element), name) != nullptr;
}

// The process's one probe: started once, read by every recording.
struct ProcessProbe {
    std::once_flag started;
    // Shared, because get() is called for each recording and hands out a reference into the stored
    // result, which lives as long as the static probe.
    std::shared_future<H264EncoderChoice> choice;
    std::once_flag announced;
};

ProcessProbe& processProbe()
{
    static ProcessProbe probe;
    return probe;
}

} // namespace

const std::vector<std::string>& browserPlayableH264Profiles()
{
    // Order is preference: the probe takes the first profile that works.
    static const std::vector<std::string> profiles{ "high", "main", "constrained-baseline" };
    return profiles;
}

const std::vector<std::string>& hardwareH264Candidates()
{
    static const std::vector<std::string> candidates{ "vah264enc", "vaapih264enc", "v4l2h264enc" };
    return candidates;
}

int keyframeDistance(int framesPerSecond)
{
    // Two seconds of frames: 30 fps gives 60, 60 fps gives 120. An unknown rate, passed as 0,
    // gives 60.
    return framesPerSecond > 0 ? 2 * framesPerSecond : 60;
}

bool h264EncoderNegotiates(const char* factoryName, const char* profile)
{
    if (!elementFactoryExists(factoryName))
        return false;

    // The same raw format, caps and parser as a recording branch, so that what passes here
    // records there.
    const std::string description = std::string("videotestsrc num-buffers=3 ! video/x-raw,format=I420,width=320,"
                                                "height=240,framerate=30/1 ! ")
        + factoryName + " ! video/x-h264,profile=(string)" + profile + " ! h264parse ! fakesink";
    GError* error = nullptr;
    const GstRef<GstElement> pipeline(gst_parse_launch(description.c_str(), &error));
    if (error) {
        g_error_free(error);
        return false;
    }
    bool encoded = false;
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        const GstRef<GstBus> bus(gst_element_get_bus(pipeline.get()));
        const GstRef<GstMessage> message(
            gst_bus_timed_pop_filtered(bus.get(), 5 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        encoded = message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS;
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return encoded;
}

H264EncoderChoice probeH264Encoders(const std::vector<std::string>& candidates)
{
    // A candidate is tried with each profile before the next one gets a turn. With three of each,
    // the waits alone can reach 9 x 5 = 45 seconds, hence the separate thread.
    for (const std::string& candidate : candidates)
        for (const std::string& profile : browserPlayableH264Profiles())
            if (h264EncoderNegotiates(candidate.c_str(), profile.c_str()))
                return { candidate, true, profile };
    // Not tried here: if x264enc is not installed, makeH264Encoder returns null and the recording
    // is refused.
    return { "x264enc", false, "high" };
}

void startH264EncoderProbe()
{
    ProcessProbe& probe = processProbe();
    std::call_once(probe.started, [&probe] {
        // Without launch::async the work could be deferred to the first get(), and starting early
        // would gain nothing.
        probe.choice
            = std::async(std::launch::async, [] { return probeH264Encoders(hardwareH264Candidates()); }).share();
    });
}

const H264EncoderChoice& h264EncoderChoice()
{
    // Ensures the future is valid before get(); a caller that comes early waits here for the
    // trials to end.
    startH264EncoderProbe();
    return processProbe().choice.get();
}

void announceH264Encoder(const H264EncoderChoice& choice)
{
    std::call_once(processProbe().announced, [&choice] {
        core::printDiagnostic(QStringLiteral("[Recording] Encoder: ") + QString::fromStdString(choice.factoryName));
    });
}

GstCaps* recordingH264Caps(const H264EncoderChoice& choice)
{
    return gst_caps_new_simple("video/x-h264", "profile", G_TYPE_STRING, choice.profile.c_str(), nullptr);
}

GstElement* makeH264Encoder(const H264EncoderChoice& choice, int framesPerSecond)
{
    GstElement* encoder = gst_element_factory_make(choice.factoryName.c_str(), nullptr);
    if (!encoder)
        return nullptr;
    const int distance = keyframeDistance(framesPerSecond);

    if (!choice.hardware) {
        // Measured on 2 cores at 1170x2532@60: only ultrafast keeps up with moving content.
        gst_util_set_object_arg(G_OBJECT(encoder), "speed-preset", "ultrafast");
        // CABAC and 8x8 transforms cost little over ultrafast and make it a High-profile stream.
        g_object_set(encoder, "cabac", TRUE, "dct8x8", TRUE, nullptr);
        // Constant quality: static screens cost almost nothing, motion gets the bits it needs.
        gst_util_set_object_arg(G_OBJECT(encoder), "pass", "qual");
        g_object_set(encoder, "quantizer", 20u, "key-int-max", guint(distance), nullptr);
        // Frame threads hold one frame each (about a second on many cores), and a crash loses
        // what they hold; slices add no latency.
        g_object_set(encoder, "sliced-threads", TRUE, nullptr);
        return encoder;
    }

    if (hasProperty(encoder, "key-int-max"))
        g_object_set(encoder, "key-int-max", guint(distance), nullptr);
    else if (hasProperty(encoder, "keyframe-period"))
        g_object_set(encoder, "keyframe-period", guint(distance), nullptr);
    else if (hasProperty(encoder, "extra-controls")) {
        const GstRef<GstStructure> controls(
            gst_structure_new("controls", "h264_i_frame_period", G_TYPE_INT, distance, nullptr));
        g_object_set(encoder, "extra-controls", controls.get(), nullptr);
    }
    return encoder;
}

} // namespace pixmoth::capture::gst
