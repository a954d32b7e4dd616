// Recording cost: a live 1170x2532@60 source mirrored to a preview sink and recorded through
// GstMovieFileOutput, beside a bare pipeline doing the same source and encode, pinned to two
// cores. Prints CPU time, frames written per second and dropped frames.
//
//   recording-bench [seconds]            the comparison (default 10 s per run)
//   recording-bench --sweep [seconds]    x264 settings on the bare pipeline, to choose from

#include "capture/gst/GstMovieFileOutput.h"
#include "capture/gst/H264EncoderChoice.h"
#include "capture/gst/SyntheticFrameSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using pixmoth::capture::RecordingDelegate;
using pixmoth::capture::RecordingError;
using pixmoth::capture::gst::GstMovieFileOutput;

constexpr int width = 1170;
constexpr int height = 2532;
constexpr int fps = 60;

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int framesInFile(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
            QStringLiteral("-count_packets"), QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_packets"),
            QStringLiteral("-of"), QStringLiteral("csv=p=0"), path });
    probe.waitForFinished(120000);
    return probe.readAllStandardOutput().trimmed().toInt();
}

struct Figures {
    double cpu = 0;
    double wall = 0;
    int produced = 0;
    int written = 0;
    qint64 bytes = 0;
    int queueDrops = -1;
};

void print(const char* label, const Figures& f)
{
    std::printf("%-34s cpu %6.2f s over %5.2f s (%4.0f%% of one core)  produced %5d  written %5d  dropped %4d  "
                "written/s %5.1f  file %6.1f MB\n",
        label, f.cpu, f.wall, 100.0 * f.cpu / f.wall, f.produced, f.written, f.produced - f.written, f.written / f.wall,
        f.bytes / 1e6);
    if (f.queueDrops >= 0)
        std::printf("%-34s of the dropped, %d by the recording queue (encoder behind)\n", "", f.queueDrops);
}

enum class Source {
    // The app's synthetic device: a still screen with a sweeping bar and a frame counter.
    synthetic,
    // videotestsrc's test card scrolling sideways: every frame differs over the whole picture.
    testCard,
};

const char* sourceName(Source source)
{
    return source == Source::synthetic ? "synthetic device" : "scrolling test card";
}

// A mirroring pipeline: source → tee → queue → preview sink, counting the frames entering the tee.
class Mirror {
public:
    // `branch`: an optional launch description hung off the tee, as a bare recording branch.
    explicit Mirror(Source kind, const std::string& branch = {})
    {
        pipeline = gst_pipeline_new("bench");
        GstElement* head = nullptr;
        if (kind == Source::synthetic) {
            synthetic = std::make_unique<pixmoth::capture::gst::SyntheticFrameSource>(width, height, fps);
            head = synthetic->element();
            gst_bin_add(GST_BIN(pipeline), head);
        } else {
            GError* error = nullptr;
            head = gst_parse_bin_from_description(("videotestsrc is-live=true pattern=smpte horizontal-speed=6 ! "
                                                   "capsfilter caps=video/x-raw,format=I420,width="
                                                      + std::to_string(width) + ",height=" + std::to_string(height)
                                                      + ",framerate=" + std::to_string(fps) + "/1")
                                                      .c_str(),
                TRUE, &error);
            if (error)
                fail(error->message);
            gst_bin_add(GST_BIN(pipeline), head);
        }
        tee = gst_element_factory_make("tee", "tee");
        GstElement* queue = gst_element_factory_make("queue", nullptr);
        GstElement* preview = gst_element_factory_make("fakesink", nullptr);
        g_object_set(tee, "allow-not-linked", TRUE, nullptr);
        g_object_set(
            queue, "max-size-buffers", 3u, "max-size-bytes", 0u, "max-size-time", guint64(0), "leaky", 2, nullptr);
        g_object_set(preview, "sync", TRUE, nullptr);
        gst_bin_add_many(GST_BIN(pipeline), tee, queue, preview, nullptr);
        gst_object_ref(tee);
        if (!gst_element_link_many(head, tee, queue, preview, nullptr))
            fail("the mirror pipeline cannot be linked");
        if (!branch.empty()) {
            GError* error = nullptr;
            GstElement* bin = gst_parse_bin_from_description(branch.c_str(), TRUE, &error);
            if (error)
                fail(error->message);
            gst_bin_add(GST_BIN(pipeline), bin);
            if (!gst_element_link(tee, bin))
                fail("the bare branch cannot be linked");
        }
        GstPad* sink = gst_element_get_static_pad(tee, "sink");
        gst_pad_add_probe(
            sink, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer counter) {
                ++*static_cast<std::atomic<int>*>(counter);
                return GST_PAD_PROBE_OK;
            },
            &frames, nullptr);
        gst_object_unref(sink);
    }
    ~Mirror()
    {
        if (synthetic)
            synthetic->stop();
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(tee);
        gst_object_unref(pipeline);
    }
    void play()
    {
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND);
        if (synthetic)
            synthetic->start();
    }
    void endOfStream()
    {
        if (synthetic) {
            synthetic->stop();
            gst_app_src_end_of_stream(GST_APP_SRC(synthetic->element()));
        } else {
            gst_element_send_event(pipeline, gst_event_new_eos());
        }
    }
    GstMessage* waitFor(GstMessageType types)
    {
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, types);
        gst_object_unref(bus);
        return message;
    }

    static void fail(const char* why)
    {
        std::fprintf(stderr, "bench: %s\n", why);
        std::exit(1);
    }

    std::unique_ptr<pixmoth::capture::gst::SyntheticFrameSource> synthetic;
    GstElement* pipeline = nullptr;
    GstElement* tee = nullptr;
    std::atomic<int> frames{ 0 };
};

Figures mirrorOnly(Source source, double seconds)
{
    Mirror mirror(source);
    mirror.play();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Figures f;
    const int before = mirror.frames;
    const double cpu = processCpuSeconds();
    const double wall = wallSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    f.cpu = processCpuSeconds() - cpu;
    f.wall = wallSeconds() - wall;
    f.produced = mirror.frames - before;
    return f;
}

class Finish final : public RecordingDelegate {
public:
    void didFinishRecording(const QUrl&, const std::optional<RecordingError>& e) override
    {
        std::lock_guard lock(mutex);
        done = true;
        error = e;
        changed.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::optional<RecordingError> error;
};

Figures throughOutput(Source source, const QString& path, double seconds)
{
    Mirror mirror(source);
    auto output = std::make_shared<GstMovieFileOutput>();
    output->attachToSession(mirror.pipeline, mirror.tee);
    std::atomic<bool> stopBus{ false };
    std::thread bus([&] {
        GstBus* b = gst_element_get_bus(mirror.pipeline);
        while (!stopBus) {
            if (GstMessage* m = gst_bus_timed_pop(b, 20 * GST_MSECOND)) {
                output->handleBusMessage(m);
                gst_message_unref(m);
            }
        }
        gst_object_unref(b);
    });
    mirror.play();
    std::this_thread::sleep_for(std::chrono::seconds(1));

    Figures f;
    auto finish = std::make_shared<Finish>();
    const int before = mirror.frames;
    const double cpu = processCpuSeconds();
    const double wall = wallSeconds();
    output->startRecording(QUrl::fromLocalFile(path), finish);
    // Frames the branch's leaky queue dropped because the encoder fell behind.
    std::atomic<int> overruns{ 0 };
    if (GstElement* bin = gst_bin_get_by_name(GST_BIN(mirror.pipeline), "recording-1")) {
        if (GstElement* queue = gst_bin_get_by_name(GST_BIN(bin), "queue")) {
            g_signal_connect(queue, "overrun",
                G_CALLBACK(+[](GstElement*, gpointer count) { ++*static_cast<std::atomic<int>*>(count); }), &overruns);
            gst_object_unref(queue);
        }
        gst_object_unref(bin);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    f.produced = mirror.frames - before;
    output->stopRecording();
    finish->wait();
    f.cpu = processCpuSeconds() - cpu;
    f.wall = wallSeconds() - wall;
    if (finish->error)
        std::printf("  recording ended with: %s\n", qPrintable(finish->error->localizedDescription));
    output->detachFromSession();
    stopBus = true;
    bus.join();
    f.written = framesInFile(path);
    f.bytes = QFileInfo(path).size();
    f.queueDrops = overruns;
    return f;
}

Figures barePipeline(Source source, const QString& path, const std::string& encoder, double seconds)
{
    const std::string branch = "queue max-size-buffers=16 max-size-bytes=0 max-size-time=0 leaky=upstream ! "
                               "videoconvert ! video/x-raw,format=I420 ! "
        + encoder
        + " ! video/x-h264,profile=high ! h264parse ! mp4mux ! filesink async=false location=" + path.toStdString();
    Mirror mirror(source, branch);
    Figures f;
    const double cpu = processCpuSeconds();
    const double wall = wallSeconds();
    mirror.play();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    f.produced = mirror.frames;
    mirror.endOfStream();
    if (GstMessage* m = mirror.waitFor(GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)))
        gst_message_unref(m);
    f.cpu = processCpuSeconds() - cpu;
    f.wall = wallSeconds() - wall;
    f.written = framesInFile(path);
    f.bytes = QFileInfo(path).size();
    return f;
}

// The x264 settings GstMovieFileOutput uses, as a launch description.
std::string outputEncoderDescription()
{
    GstElement* encoder = pixmoth::capture::gst::makeH264Encoder(pixmoth::capture::gst::h264EncoderChoice(), fps);
    std::string description = GST_OBJECT_NAME(gst_element_get_factory(encoder));
    for (const char* property : { "speed-preset", "pass", "quantizer", "key-int-max", "cabac", "dct8x8", "tune",
             "psy-tune", "threads", "bframes", "rc-lookahead" }) {
        GParamSpec* pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(encoder), property);
        if (!pspec)
            continue;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, pspec->value_type);
        g_object_get_property(G_OBJECT(encoder), property, &value);
        gchar* text = gst_value_serialize(&value);
        if (text)
            description += std::string(" ") + property + "=" + text;
        g_free(text);
        g_value_unset(&value);
    }
    gst_object_unref(gst_object_ref_sink(encoder));
    return description;
}

} // namespace

int main(int argc, char* argv[])
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(0, &cores);
    CPU_SET(1, &cores);
    if (sched_setaffinity(0, sizeof cores, &cores) != 0)
        std::perror("sched_setaffinity");
    QCoreApplication app(argc, argv);
    gst_init(&argc, &argv);

    const QStringList args = app.arguments().mid(1);
    const bool sweep = args.contains(QStringLiteral("--sweep"));
    double seconds = 10;
    for (const QString& arg : args)
        if (!arg.startsWith(QStringLiteral("--")) && arg.toDouble() > 0)
            seconds = arg.toDouble();

    QTemporaryDir folder;
    folder.setAutoRemove(qEnvironmentVariableIsEmpty("PIXMOTH_BENCH_KEEP_FILES"));
    std::printf("%dx%d@%d live, pinned to cores 0,1, %.0f s per run\n", width, height, fps, seconds);
    std::printf("encoder: %s%s\n", pixmoth::capture::gst::h264EncoderChoice().factoryName.c_str(),
        pixmoth::capture::gst::h264EncoderChoice().hardware ? " (hardware)" : "");

    if (sweep) {
        const std::vector<std::string> candidates = {
            "x264enc speed-preset=ultrafast pass=qual quantizer=20 key-int-max=120",
            "x264enc speed-preset=ultrafast pass=qual quantizer=20 key-int-max=120 cabac=true dct8x8=true",
            "x264enc speed-preset=ultrafast pass=qual quantizer=23 key-int-max=120 cabac=true dct8x8=true",
            "x264enc speed-preset=ultrafast pass=qual quantizer=20 key-int-max=120 cabac=true dct8x8=true "
            "tune=zerolatency",
            "x264enc speed-preset=superfast pass=qual quantizer=20 key-int-max=120",
            "x264enc speed-preset=veryfast pass=qual quantizer=20 key-int-max=120",
        };
        int index = 0;
        for (const std::string& candidate : candidates) {
            std::printf("%s\n", candidate.c_str());
            print("  bare pipeline, test card",
                barePipeline(Source::testCard, folder.filePath(QStringLiteral("sweep-%1.mp4").arg(index++)), candidate,
                    seconds));
        }
        return 0;
    }

    const std::string encoder = outputEncoderDescription();
    std::printf("settings: %s\n", encoder.c_str());
    for (const Source source : { Source::synthetic, Source::testCard }) {
        std::printf("%s:\n", sourceName(source));
        print("  mirroring only", mirrorOnly(source, seconds));
        const Figures ours = throughOutput(source, folder.filePath(QStringLiteral("output.mp4")), seconds);
        print("  mirroring + GstMovieFileOutput", ours);
        // A plain branch hands the synthetic device's own buffers to the encoder, which holds them
        // across its frame threads; the device's small pool then runs dry, so only the test card
        // gives a bare figure.
        if (source != Source::testCard)
            continue;
        const Figures bare = barePipeline(source, folder.filePath(QStringLiteral("bare.mp4")), encoder, seconds);
        print("  bare pipeline, same encode", bare);
        std::printf("  ratio output/bare: cpu per second %.2f, frames written per second %.2f\n",
            (ours.cpu / ours.wall) / (bare.cpu / bare.wall), (ours.written / ours.wall) / (bare.written / bare.wall));
    }
    return 0;
}
