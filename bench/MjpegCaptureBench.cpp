// MJPEG capture cost: 1920x1080@60 JPEG frames, as a capture card sends them, through the app's
// own capture source (pinned to the chosen mode, decoded) and recording elements into an .mp4,
// beside the same path fed raw frames. Frames are pre-encoded and pushed as fast as the path
// takes them, so frames per second is the headroom over 60. Take the cores from outside:
//
//   taskset -c 2,3 mjpeg-capture-bench [frames] [runs]     (default 600 frames, 3 runs)

#include "BenchSupport.h"
#include "capture/CaptureMode.h"
#include "capture/gst/GstCaptureSource.h"
#include "capture/gst/GstDeviceFacts.h"
#include "capture/gst/H264EncoderChoice.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <string>
#include <vector>

namespace {

using namespace pixmoth::capture;
using namespace pixmoth::capture::gst;

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int fps = 60;
// runOnce cycles through these frames, so a long run needs no more of them than a short one: push
// 125 uses frame 5 again. A raw I420 frame takes 1920 x 1080 x 1.5 = 3,110,400 bytes, so the raw
// set alone holds about 373 MB.
constexpr int distinctFrames = 120;

// Moving, detailed frames: a scrolling test pattern under a moving ball.
std::vector<GstBuffer*> makeFrames(bool jpeg)
{
    const std::string description = std::string("videotestsrc pattern=smpte horizontal-speed=12 num-buffers=")
        + std::to_string(distinctFrames) + " ! video/x-raw,format=I420,width=" + std::to_string(width)
        + ",height=" + std::to_string(height) + ",framerate=60/1 ! " + (jpeg ? "jpegenc quality=85 ! " : "")
        + "appsink name=frames sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    std::vector<GstBuffer*> frames;
    if (!pipeline)
        return frames;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "frames");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // The pull blocks until the next frame and returns null at end of stream, which num-buffers
    // brings about, so the loop ends by itself.
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
        // The sample only lends its buffer. The extra reference keeps the frame alive after the
        // sample and this pipeline are gone; main drops it after the last run.
        frames.push_back(gst_buffer_ref(gst_sample_get_buffer(sample)));
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return frames;
}

// The bin takes over the new element, so the returned pointer is borrowed and must not be
// unreferenced by the caller.
GstElement* add(GstElement* pipeline, const char* factory)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (element)
        gst_bin_add(GST_BIN(pipeline), element);
    return element;
}

// framesPerSecond has a meaning only when ok is true; otherwise why holds the reason that main
// prints.
struct RunResult {
    bool ok = false;
    double framesPerSecond = 0;
    QString why;
};

// appsrc → capture source bin → queue → videoconvert → I420 → encoder → profile caps → h264parse
// → mp4mux → filesink: the elements the app builds for a device in this mode and a recording.
RunResult runOnce(const std::vector<GstBuffer*>& frames, bool jpeg, int count, const QString& path)
{
    RunResult result;
    const CaptureMode mode{ jpeg ? CaptureEncoding::mjpeg : CaptureEncoding::raw,
        jpeg ? QString() : QStringLiteral("I420"), width, height, fps, 1 };
    // The same caps describe what appsrc sends and the mode the capture bin is pinned to, so the
    // two cannot disagree.
    GstCaps* modeCaps = capsForCaptureMode(mode);
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* appsrc = gst_element_factory_make("appsrc", nullptr);
    // With block set, a push waits while 64 MiB are queued, about 21 raw frames, so the push loop
    // runs at the speed of the path and memory stays bounded. The time format is needed because
    // the buffers carry timestamps.
    g_object_set(
        appsrc, "caps", modeCaps, "format", GST_FORMAT_TIME, "block", TRUE, "max-bytes", guint64(64) << 20, nullptr);
    QString error;
    const QByteArray decoder = chooseJpegDecoder({}).toUtf8();
    GstElement* source = GstCaptureSource::buildBin(appsrc,
        jpeg ? GstCaptureSource::Conversion::decodeJpeg : GstCaptureSource::Conversion::convert, error, modeCaps,
        decoder.constData());
    gst_caps_unref(modeCaps);
    if (!source) {
        result.why = error;
        gst_object_unref(pipeline);
        return result;
    }
    gst_bin_add(GST_BIN(pipeline), source);
    GstElement* queue = add(pipeline, "queue");
    GstElement* convert = add(pipeline, "videoconvert");
    GstElement* raw = add(pipeline, "capsfilter");
    const H264EncoderChoice& choice = h264EncoderChoice();
    GstElement* encoder = makeH264Encoder(choice, fps);
    gst_bin_add(GST_BIN(pipeline), encoder);
    GstElement* profile = add(pipeline, "capsfilter");
    GstElement* parser = add(pipeline, "h264parse");
    GstElement* muxer = add(pipeline, "mp4mux");
    GstElement* file = add(pipeline, "filesink");
    // Zero switches a limit off, so only the count of 8 buffers applies; the default limit of 10
    // MiB would hold just three raw frames. The queue also puts encoding on another thread than
    // the one feeding it.
    g_object_set(queue, "max-size-buffers", 8u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    // Pins the encoder's input to I420 in both cases, whatever format the capture bin puts out, so
    // the encoder does the same kind of work for each.
    GstCaps* i420 = gst_caps_from_string("video/x-raw,format=I420");
    g_object_set(raw, "caps", i420, nullptr);
    gst_caps_unref(i420);
    GstCaps* h264 = recordingH264Caps(choice);
    g_object_set(profile, "caps", h264, nullptr);
    gst_caps_unref(h264);
    g_object_set(file, "location", path.toLocal8Bit().constData(), nullptr);
    if (!gst_element_link_many(source, queue, convert, raw, encoder, profile, parser, muxer, file, nullptr)) {
        result.why = QStringLiteral("the pipeline does not link");
        gst_object_unref(pipeline);
        return result;
    }

    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // The time runs from here to the end-of-stream message, so it includes start-up, the encoder's
    // last frames and the finishing of the file. 600 frames in 5 s give 120 fps, twice the
    // device's rate.
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        // The copy shares the pixel memory but has its own metadata, so the timestamps below can
        // be set without touching the frame that later pushes and runs use again.
        GstBuffer* buffer = gst_buffer_copy(frames[std::size_t(i) % frames.size()]);
        // Computed from the index so that rounding does not add up: frame 60 starts at exactly 1
        // s, while 60 durations of 16,666,666 ns would end 40 ns short.
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(std::uint64_t(i), GST_SECOND, fps);
        GST_BUFFER_DURATION(buffer) = GST_SECOND / fps;
        // The push takes ownership of the buffer, so nothing is released here. A refused push only
        // ends the loop; the reason comes from the bus message below or from the frame count.
        if (gst_app_src_push_buffer(GST_APP_SRC(appsrc), buffer) != GST_FLOW_OK)
            break;
    }
    // mp4mux writes the file's index at end of stream; without this event the file would not be
    // playable and the wait below would run its full 300 s.
    gst_app_src_end_of_stream(GST_APP_SRC(appsrc));
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message
        = gst_bus_timed_pop_filtered(bus, 300 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        result.ok = true;
        result.framesPerSecond = count / seconds;
    } else if (message) {
        GError* gerror = nullptr;
        gst_message_parse_error(message, &gerror, nullptr);
        result.why = QString::fromUtf8(gerror ? gerror->message : "error");
        g_clear_error(&gerror);
    } else {
        result.why = QStringLiteral("timed out");
    }
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    // The rate was worked out from the frames pushed, not those written. Frames lost on the way
    // would make the path look faster than it is, so a file with another count fails the run.
    if (result.ok && bench::framesInFile(path) != count) {
        result.ok = false;
        result.why = QStringLiteral("the file holds %1 frames, not %2").arg(bench::framesInFile(path)).arg(count);
    }
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    gst_init(&argc, &argv);
    const int count = argc > 1 ? std::max(60, std::atoi(argv[1])) : 600;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    const std::vector<GstBuffer*> jpegFrames = makeFrames(true);
    const std::vector<GstBuffer*> rawFrames = makeFrames(false);
    // runOnce takes its index modulo the number of frames, so an empty set must not get that far.
    if (jpegFrames.size() != distinctFrames || rawFrames.size() != distinctFrames) {
        std::fprintf(stderr, "could not prepare the test frames\n");
        return 1;
    }
    std::printf("mode: %s, decoder %s, encoder %s (%s)\n",
        qPrintable(describeCaptureMode({ CaptureEncoding::mjpeg, {}, width, height, fps, 1 })),
        qPrintable(chooseJpegDecoder({})), h264EncoderChoice().factoryName.c_str(),
        h264EncoderChoice().profile.c_str());
    std::printf("%d frames per run, %d runs each, alternating\n", count, runs);

    QTemporaryDir folder;
    std::vector<double> jpegRates;
    std::vector<double> rawRates;
    bool failed = false;
    for (int run = 0; run < runs; ++run) {
        for (const bool jpeg : { true, false }) {
            const QString path = folder.filePath(QStringLiteral("run-%1-%2.mp4").arg(run).arg(jpeg ? "mjpeg" : "raw"));
            const RunResult result = runOnce(jpeg ? jpegFrames : rawFrames, jpeg, count, path);
            if (!result.ok) {
                std::fprintf(stderr, "%s run %d failed: %s\n", jpeg ? "MJPEG" : "raw", run, qPrintable(result.why));
                // The remaining runs still go ahead, so that each failure is printed; the exit
                // status becomes 1 after the loops.
                failed = true;
                continue;
            }
            (jpeg ? jpegRates : rawRates).push_back(result.framesPerSecond);
            QFile::remove(path);
        }
    }
    for (GstBuffer* buffer : jpegFrames)
        gst_buffer_unref(buffer);
    for (GstBuffer* buffer : rawFrames)
        gst_buffer_unref(buffer);
    if (failed || jpegRates.empty() || rawRates.empty())
        return 1;

    const bench::Spread mjpeg = bench::upperSpread(jpegRates);
    const bench::Spread raw = bench::upperSpread(rawRates);
    std::printf(
        "MJPEG 1080p decoded and recorded: %.1f fps median (min %.1f, max %.1f)\n", mjpeg.median, mjpeg.min, mjpeg.max);
    std::printf(
        "reference, raw 1080p recorded:    %.1f fps median (min %.1f, max %.1f)\n", raw.median, raw.min, raw.max);
    // The verdict rests on the min of the spread, not on its median, and on the MJPEG case alone.
    // The raw figures are there for comparison.
    if (mjpeg.min < fps) {
        std::printf("FAIL: MJPEG capture fell below %d fps\n", fps);
        return 1;
    }
    std::printf("OK: MJPEG capture holds %d fps\n", fps);
    return 0;
}
