// Recording cost: a live 1170x2532@60 source mirrored to a preview sink and recorded through
// GstMovieFileOutput, beside a bare pipeline doing the same source and encode, in the same run.
// Prints CPU time per second (over the steady part of each recording), frames written and
// dropped, as medians with min/max over interleaved runs, and checks the goals. The cores come
// from outside: run it under taskset.
//
//   recording-bench [--runs N] [seconds]   the comparison (default 3 runs of 10 s per case)
//   recording-bench --sweep [seconds]      x264 settings on the bare pipeline, to choose from
//   recording-bench --drift [seconds]      one long take of the beeping device with its sound
//                                          (default 600 s): how far each beep is from its flash
//
// A source is one entry of `sources` below; a new kind of device is a new entry there. The
// synthetic device with sound ("+sound") is then recorded with its sound and without, to show
// what the sound track costs.

#include "BenchSupport.h"
#include "capture/SoundProbe.h"
#include "capture/gst/GstMovieFileOutput.h"
#include "capture/gst/H264EncoderChoice.h"
#include "capture/sound/SyntheticSoundSource.h"
#include "capture/synthetic/SyntheticFrameSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <mutex>
#include <sched.h>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using pixmoth::capture::RecordingDelegate;
using pixmoth::capture::RecordingError;
using pixmoth::capture::gst::GstMovieFileOutput;

// Size and rate travel together, so a case recorded at another size also brings the rate its
// timeline is judged by.
struct Picture {
    int width;
    int height;
    int fps;
};
// The phone every case but the drift take records.
constexpr Picture phone{ 1170, 2532, 60 };
// Short names for the phone's figures, used by the bare pipeline and the default checks. A case
// with another picture has to pass its own rate along, as the drift take does.
constexpr int width = phone.width;
constexpr int height = phone.height;
constexpr int fps = phone.fps;
// The drift take's: the same rate, a picture small enough to read 36,000 frames of quickly. Sound
// and picture are stamped from the same clock whatever the size.
constexpr Picture driftPicture{ 360, 780, 60 };

// A steady clock, so setting the system time during a run cannot distort a window. The value has
// no meaning by itself; callers subtract two readings.
double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Figures {
    double cpu = 0; // over the steady window
    // The window as it was measured. A sleep may overrun, so CPU time is divided by this and not
    // by the seconds asked for.
    double wall = 0;
    int intoBranch = 0; // frames that entered the recording branch
    int skipped = 0; // ticks on which the synthetic source had no free buffer
    int written = 0;
    qint64 bytes = 0;
    int queueDrops = -1;
    // The bare pipeline leaves this at -1, and so does a failed probe, which keeps "not known"
    // apart from a file with 0 sound tracks.
    int audioStreams = -1;
    // The file's own account: frames its length should hold that are not in it, and steps
    // between frames longer than 1.5 periods.
    bench::FileTimeline timeline;
    // 4 s of CPU over a 10 s window give 0.4, printed later as 40 % of one core. Several busy
    // threads can push it above 1. An unset window gives 0 instead of a division by zero.
    double cpuPerSecond() const { return wall > 0 ? cpu / wall : 0; }
    // With 2 skipped ticks, 660 frames in and 657 written, this is 5. The difference is held at
    // zero because the counter is attached just after a recording starts: the file may hold a
    // frame the counter missed, and that must not cancel a skipped tick.
    int dropped() const { return skipped + std::max(0, intoBranch - written); }
    // Counts alone could hide a hole in time, so the file's timeline has to agree. A tick the
    // source itself skipped makes the run fail this too.
    bool whole() const { return dropped() == 0 && timeline.missing == 0 && timeline.gaps == 0; }
};

// Ends the program with status 1, so callers need no error path and may use the checked values
// right after the call.
[[noreturn]] void fail(const std::string& why)
{
    std::printf("FAILED: %s\n", why.c_str());
    std::fflush(stdout);
    std::exit(1);
}

// A case that wrote no playable file, or far fewer frames than it was given, did not record.
void check(const char* label, const Figures& f, double seconds, int rate = fps)
{
    if (f.written <= 0 || f.bytes <= 0)
        fail(std::string(label) + ": no frames in the file");
    // A loose bound that catches a stalled source and not a slow machine. For 10 s at 60 fps it
    // asks for 300 frames, while about 660 are due because the warm-up second is counted as well.
    if (f.intoBranch < int(0.5 * rate * seconds))
        fail(std::string(label) + ": only " + std::to_string(f.intoBranch) + " frames reached the recording");
}

// The kind decides how Mirror builds the head of its pipeline, how the stream is ended, and
// whether skipped ticks can be counted.
enum class Source {
    // The app's synthetic device: a still screen with a sweeping bar and a frame counter.
    synthetic,
    // videotestsrc's test card scrolling sideways: every frame differs over the whole picture.
    testCard,
};

// The main comparison loops over this list. The sweep, the drift take and the sound comparison
// name their source directly.
constexpr Source sources[] = { Source::synthetic, Source::testCard };

// Whatever is not the synthetic device is called the test card, so a further kind needs its own
// case here as well as in Mirror's constructor.
const char* sourceName(Source source)
{
    return source == Source::synthetic ? "synthetic device" : "scrolling test card";
}

// A mirroring pipeline: source → tee → queue → preview sink, counting the frames entering the tee.
class Mirror {
public:
    // `branch`: an optional launch description hung off the tee, as a bare recording branch.
    // `sound`: the synthetic device has its sound, playing into `soundTee` as in the session.
    explicit Mirror(Source kind, const std::string& branch = {}, bool sound = false, Picture picture = phone)
    {
        pipeline = gst_pipeline_new("bench");
        GstElement* head = nullptr;
        if (kind == Source::synthetic) {
            // One schedule is shared by the frame source and the sound source, so flashes and
            // beeps follow the same plan. It stays null when the device is silent.
            auto beeps = sound ? std::make_shared<pixmoth::capture::sound::BeepSchedule>() : nullptr;
            synthetic = std::make_unique<pixmoth::capture::synthetic::SyntheticFrameSource>(
                picture.width, picture.height, picture.fps, false, beeps);
            head = synthetic->element();
            gst_bin_add(GST_BIN(pipeline), head);
            if (sound) {
                beeping = std::make_unique<pixmoth::capture::sound::SyntheticSoundSource>(beeps);
                soundTee = gst_element_factory_make("tee", "sound-tee");
                // A tee with no linked output normally reports an error upstream, which would stop
                // the sound source. Here nothing is linked until a recording takes the sound, and
                // in the case with recording off the sound has to keep playing.
                g_object_set(soundTee, "allow-not-linked", TRUE, nullptr);
                gst_bin_add_many(GST_BIN(pipeline), beeping->element(), soundTee, nullptr);
                if (!gst_element_link(beeping->element(), soundTee))
                    fail("the sound cannot be linked");
            }
        } else {
            GError* error = nullptr;
            // TRUE turns the description's open end into a pad of the bin, so the bin links to the
            // tee like a single element.
            head = gst_parse_bin_from_description(
                ("videotestsrc is-live=true pattern=smpte horizontal-speed=6 ! "
                 "capsfilter caps=video/x-raw,format=I420,width="
                    + std::to_string(picture.width) + ",height=" + std::to_string(picture.height)
                    + ",framerate=" + std::to_string(picture.fps) + "/1")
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
        // When full, this queue drops its oldest frame, so a slow preview cannot hold up the tee
        // and with it the recording. The byte and time limits are switched off because the default
        // byte limit would be reached first: an I420 phone frame takes about 4.4 MB, so three need
        // some 13 MB. The casts matter, as g_object_set reads each value at its property's own
        // width.
        g_object_set(
            queue, "max-size-buffers", 3u, "max-size-bytes", 0u, "max-size-time", guint64(0), "leaky", 2, nullptr);
        // fakesink ignores timestamps by default. With sync on it holds each frame until its time,
        // as a display would.
        g_object_set(preview, "sync", TRUE, nullptr);
        gst_bin_add_many(GST_BIN(pipeline), tee, queue, preview, nullptr);
        // The bin took over the floating reference. This extra one keeps the pointer valid
        // independently of the bin, and the destructor gives it back.
        gst_object_ref(tee);
        if (!gst_element_link_many(head, tee, queue, preview, nullptr))
            fail("the mirror pipeline cannot be linked");
        if (!branch.empty()) {
            GError* error = nullptr;
            // The bare branch is in place before the pipeline plays, so it records from the first
            // frame, unlike GstMovieFileOutput, which joins a running pipeline.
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
    // The order matters: the sources stop feeding first, then the pipeline goes to NULL, which
    // ends its streaming threads and must happen before the last reference goes. The source
    // objects are members, so they are destroyed after this body has run.
    ~Mirror()
    {
        if (synthetic)
            synthetic->stop();
        if (beeping)
            beeping->stop();
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(tee);
        gst_object_unref(pipeline);
    }
    // The synthetic sources are started after the wait for the pipeline, so their first frames and
    // sound do not arrive while it is still changing state. The test card needs no start: it runs
    // with the pipeline.
    void play()
    {
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND);
        if (synthetic)
            synthetic->start();
        if (beeping)
            beeping->start();
    }
    // The muxer writes the index of the file when the stream ends; cutting the pipeline off would
    // leave an unplayable MP4. The synthetic source is stopped first because an appsrc accepts no
    // frames after its end, and the end mark queues behind frames already handed over. For the
    // test card, the event sent to the pipeline is passed to its source.
    void endOfStream()
    {
        if (synthetic) {
            synthetic->stop();
            gst_app_src_end_of_stream(GST_APP_SRC(synthetic->element()));
        } else {
            gst_element_send_event(pipeline, gst_event_new_eos());
        }
    }
    // Waits up to 60 s and returns null if nothing matching came; otherwise the caller owns the
    // message. Messages of other types are thrown away, so this must not share the bus with a
    // second reader such as the thread in throughOutput().
    GstMessage* waitFor(GstMessageType types)
    {
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, types);
        gst_object_unref(bus);
        return message;
    }

    // Inside the class this hides the namespace's fail(), so set-up errors of the pipeline go to
    // stderr, while failed cases are reported on stdout with the results.
    static void fail(const char* why)
    {
        std::fprintf(stderr, "bench: %s\n", why);
        std::exit(1);
    }

    std::unique_ptr<pixmoth::capture::synthetic::SyntheticFrameSource> synthetic;
    std::unique_ptr<pixmoth::capture::sound::SyntheticSoundSource> beeping;
    GstElement* soundTee = nullptr;
    GstElement* pipeline = nullptr;
    GstElement* tee = nullptr;
    std::atomic<int> frames{ 0 };
};

// The probe runs on the pad's streaming thread, hence the atomic. The counter is kept by address
// and has to stay valid for as long as buffers can pass the pad.
void countBuffers(GstPad* pad, std::atomic<int>* counter)
{
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer count) {
            ++*static_cast<std::atomic<int>*>(count);
            return GST_PAD_PROBE_OK;
        },
        counter, nullptr);
}

// A running total since the source started, so a recording that begins later has to subtract an
// earlier reading. The test card has no such counter and gives 0.
int skippedSoFar(const Mirror& mirror)
{
    return mirror.synthetic ? int(mirror.synthetic->framesSkipped()) : 0;
}

// Turns the recording's completion callback into a blocking wait between threads. The flag is set
// under the lock, so a recording that ends before wait() is called is not missed. The error may be
// read without the lock once wait() has returned.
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

// Kept out of the CPU window but not out of the frame counts: a 10 s case through the output
// records about 11 s, or 660 frames at 60 fps.
constexpr double warmUpSeconds = 1;

// How a case treats the device's sound.
enum class Sound { none, deviceHasSoundNotRecorded, recorded };

// The audio streams in a file, as ffprobe counts them.
int audioStreamsIn(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a"),
            QStringLiteral("-show_entries"), QStringLiteral("stream=index"), QStringLiteral("-of"),
            QStringLiteral("csv=p=0"), path });
    // A missing ffprobe, a timeout or a non-zero exit gives -1. On success there is one line per
    // audio stream, and skipping empty parts makes empty output count as 0 and not 1.
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1;
    return int(QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

// Mirrors first and records second: the output joins a pipeline already running, the CPU window
// opens after the warm-up and closes before the stop, and the file is read once the recording has
// reported its end. Process CPU time covers source, preview and encoder together, which is also
// what barePipeline() measures.
Figures throughOutput(
    Source source, const QString& path, double seconds, Sound sound = Sound::none, Picture picture = phone)
{
    // The device plays its sound in both sound cases, recorded or not, so the two differ by the
    // sound track alone.
    Mirror mirror(source, {}, sound != Sound::none, picture);
    auto output = std::make_shared<GstMovieFileOutput>();
    output->attachToSession(mirror.pipeline, mirror.tee);
    output->setSoundSource(mirror.soundTee);
    output->setRecordsSound(sound == Sound::recorded);
    std::atomic<bool> stopBus{ false };
    // The calling thread sleeps or blocks until the end, and no event loop runs, so this thread
    // hands the bus messages to the output.
    std::thread bus([&] {
        GstBus* b = gst_element_get_bus(mirror.pipeline);
        while (!stopBus) {
            // The short timeout lets the loop look at stopBus again within about 20 ms, which
            // bounds the later join. A popped message belongs to this thread and is released after
            // the output has seen it.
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
    // Read before the recording starts, so ticks skipped while only mirroring are not charged to
    // it.
    const int skipped = skippedSoFar(mirror);
    output->startRecording(QUrl::fromLocalFile(path), finish);
    // Frames into the branch, and those its leaky queue dropped because the encoder fell behind.
    std::atomic<int> into{ 0 };
    std::atomic<int> overruns{ 0 };
    // Looked up by the name the output gives its first recording branch; renaming it there would
    // end this bench with a failure here. The lookup happens once, so the branch must be present
    // when startRecording() returns.
    if (GstElement* bin = gst_bin_get_by_name(GST_BIN(mirror.pipeline), "recording-1")) {
        if (GstPad* sink = gst_element_get_static_pad(bin, "sink")) {
            countBuffers(sink, &into);
            gst_object_unref(sink);
        }
        if (GstElement* queue = gst_bin_get_by_name(GST_BIN(bin), "queue")) {
            g_signal_connect(queue, "overrun",
                G_CALLBACK(+[](GstElement*, gpointer count) { ++*static_cast<std::atomic<int>*>(count); }), &overruns);
            gst_object_unref(queue);
        }
        gst_object_unref(bin);
    } else {
        fail("the recording branch did not appear");
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(warmUpSeconds));
    const double cpu = bench::ownCpuSeconds();
    const double wall = wallSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Read before the stop, so draining the encoder and finishing the file stay out of the figure.
    f.cpu = bench::ownCpuSeconds() - cpu;
    f.wall = wallSeconds() - wall;
    output->stopRecording();
    // The bus thread must still be running here, because the output gets its messages through it.
    // It is stopped after the detach, and joined before the pipeline it reads from is destroyed.
    finish->wait();
    f.skipped = skippedSoFar(mirror) - skipped;
    if (finish->error)
        fail(std::string("the recording ended with: ") + qPrintable(finish->error->localizedDescription));
    output->detachFromSession();
    stopBus = true;
    bus.join();
    f.intoBranch = into;
    // The branch is gone and the file finished by now, so the frame counter has settled and the
    // readers see a complete MP4.
    f.written = bench::framesInFile(path);
    f.timeline = bench::fileTimeline(path, picture.fps);
    f.bytes = QFileInfo(path).size();
    f.queueDrops = overruns;
    f.audioStreams = audioStreamsIn(path);
    return f;
}

// The reference the output is held against: the same mirroring with a fixed encode branch, in the
// same process, so its CPU figure covers the same kinds of work.
Figures barePipeline(Source source, const QString& path, const std::string& encoder, double seconds)
{
    // With 16 frames waiting, the queue refuses new ones and does not block the tee. The filesink
    // is told not to hold up the change to PLAYING, since an encoder may take several frames
    // before the first byte arrives. videoconvert passes frames through when they are I420
    // already.
    const std::string branch = "queue name=bare-queue max-size-buffers=16 max-size-bytes=0 max-size-time=0 "
                               "leaky=upstream ! videoconvert ! video/x-raw,format=I420 ! "
        + encoder
        + " ! video/x-h264,profile=high ! h264parse ! mp4mux ! filesink async=false location=" + path.toStdString();
    Mirror mirror(source, branch);
    std::atomic<int> into{ 0 };
    // Counted where frames enter the queue, before it can refuse them, so a refused frame shows up
    // as the difference between frames in and frames written.
    if (GstElement* queue = gst_bin_get_by_name(GST_BIN(mirror.pipeline), "bare-queue")) {
        GstPad* sink = gst_element_get_static_pad(queue, "sink");
        countBuffers(sink, &into);
        gst_object_unref(sink);
        gst_object_unref(queue);
    }
    Figures f;
    mirror.play();
    // Start-up and draining are left out of the timing, as for the output.
    std::this_thread::sleep_for(std::chrono::duration<double>(1 + warmUpSeconds));
    const double cpu = bench::ownCpuSeconds();
    const double wall = wallSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    f.cpu = bench::ownCpuSeconds() - cpu;
    f.wall = wallSeconds() - wall;
    // The whole total counts, because this branch has been recording since the source started. For
    // a 10 s case that is about 12 s of frames, so compare its frame counts and file sizes with
    // the output's accordingly.
    f.skipped = skippedSoFar(mirror);
    mirror.endOfStream();
    // Waiting for errors too avoids sitting out the full minute after a failure. A timeout gives
    // null and counts as not ended.
    GstMessage* m = mirror.waitFor(GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m)
        gst_message_unref(m);
    if (!ended)
        fail("the bare pipeline did not finish its file");
    f.intoBranch = into;
    f.written = bench::framesInFile(path);
    f.timeline = bench::fileTimeline(path, fps);
    f.bytes = QFileInfo(path).size();
    return f;
}

// The x264 settings GstMovieFileOutput uses, as a launch description.
std::string outputEncoderDescription()
{
    // Builds an encoder just as the output does and reads its properties back, so the bare
    // pipeline follows when the output's settings change, without a second list of values.
    GstElement* encoder = pixmoth::capture::gst::makeH264Encoder(pixmoth::capture::gst::h264EncoderChoice(), fps);
    std::string description = GST_OBJECT_NAME(gst_element_get_factory(encoder));
    for (const char* property : { "speed-preset", "pass", "quantizer", "key-int-max", "cabac", "dct8x8", "tune",
             "psy-tune", "threads", "bframes", "rc-lookahead" }) {
        GParamSpec* pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(encoder), property);
        // A different encoder may lack some of these names; they are left out, so the launch line
        // still parses.
        if (!pspec)
            continue;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, pspec->value_type);
        g_object_get_property(G_OBJECT(encoder), property, &value);
        // A property set in a launch line overrides the preset's choice: the ones the output
        // sets, and the rest only where they differ from their defaults.
        const bool setByOutput = std::string_view(property) == "speed-preset" || std::string_view(property) == "pass"
            || std::string_view(property) == "quantizer" || std::string_view(property) == "key-int-max"
            || std::string_view(property) == "cabac" || std::string_view(property) == "dct8x8";
        if (!setByOutput && g_param_value_defaults(pspec, &value)) {
            g_value_unset(&value);
            continue;
        }
        // A quantizer of 20 becomes " quantizer=20". A value that cannot be written as text comes
        // back null and is left out, and g_free accepts null.
        gchar* text = gst_value_serialize(&value);
        if (text)
            description += std::string(" ") + property + "=" + text;
        g_free(text);
        g_value_unset(&value);
    }
    // The encoder was never put in a bin, so its floating reference is claimed here and then
    // dropped, which frees it.
    gst_object_unref(gst_object_ref_sink(encoder));
    return description;
}

// Median, minimum and maximum are taken column by column, so the medians in one row may come from
// different runs. Megabytes are millions of bytes.
void printRow(const char* label, const std::vector<Figures>& runs)
{
    std::vector<double> cpu, dropped, written, megabytes, missing, gaps, longest;
    for (const Figures& f : runs) {
        cpu.push_back(100 * f.cpuPerSecond());
        dropped.push_back(f.dropped());
        written.push_back(f.written);
        megabytes.push_back(double(f.bytes) / 1e6);
        missing.push_back(f.timeline.missing);
        gaps.push_back(f.timeline.gaps);
        longest.push_back(f.timeline.longestGapMs);
    }
    std::printf("  %-30s cpu %s %% of one core   written %s   dropped %s   file %s MB\n", label,
        qPrintable(bench::describe(bench::spread(cpu), "%.0f")),
        qPrintable(bench::describe(bench::spread(written), "%.0f")),
        qPrintable(bench::describe(bench::spread(dropped), "%.0f")),
        qPrintable(bench::describe(bench::spread(megabytes), "%.1f")));
    std::printf("  %-30s in the file: missing for its length %s   gaps > 1.5 periods %s   longest step %s ms\n", "",
        qPrintable(bench::describe(bench::spread(missing), "%.0f")),
        qPrintable(bench::describe(bench::spread(gaps), "%.0f")),
        qPrintable(bench::describe(bench::spread(longest), "%.1f")));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    gst_init(&argc, &argv);

    const QStringList args = app.arguments().mid(1);
    const bool sweep = args.contains(QStringLiteral("--sweep"));
    double seconds = 10;
    int runs = 3;
    for (int i = 0; i < args.size(); ++i) {
        // Stepping over the value keeps the 5 of "--runs 5" from being read as seconds. A value
        // that is not a number becomes 0 and is raised to 1 run. If several plain numbers are
        // given, the last one sets the seconds.
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (!args[i].startsWith(QStringLiteral("--")) && args[i].toDouble() > 0)
            seconds = args[i].toDouble();
    }

    QTemporaryDir folder;
    // Setting PIXMOTH_BENCH_KEEP_FILES to a non-empty value leaves the recordings in place for a
    // closer look.
    folder.setAutoRemove(qEnvironmentVariableIsEmpty("PIXMOTH_BENCH_KEEP_FILES"));
    int fileNumber = 0;
    // Every case writes a file of its own: an output never overwrites one.
    auto freshFile = [&](const char* what) {
        return folder.filePath(QStringLiteral("%1-%2.mp4").arg(QString::fromLatin1(what)).arg(++fileNumber));
    };
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // The affinity mask holds the cores this process may use, so under "taskset -c 0-3" the count
    // is 4 even on a larger machine.
    sched_getaffinity(0, sizeof cores, &cores);
    if (args.contains(QStringLiteral("--drift")))
        std::printf("%d cores (from taskset)\n", CPU_COUNT(&cores));
    else
        std::printf("%dx%d@%d live, %d cores (from taskset), %d runs of %.0f s per case\n", width, height, fps,
            CPU_COUNT(&cores), runs, seconds);
    std::printf("encoder: %s%s\n", pixmoth::capture::gst::h264EncoderChoice().factoryName.c_str(),
        pixmoth::capture::gst::h264EncoderChoice().hardware ? " (hardware)" : "");

    // One run per candidate on the picture that is hardest to encode, with figures printed and no
    // goal applied.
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
        for (const std::string& candidate : candidates) {
            std::printf("%s\n", candidate.c_str());
            const Figures f = barePipeline(Source::testCard, freshFile("sweep"), candidate, seconds);
            check("sweep", f, seconds);
            printRow("bare pipeline, test card", { f });
        }
        return 0;
    }

    if (args.contains(QStringLiteral("--drift"))) {
        // The length must be the last argument here: "--drift 60" records 60 s, and anything that
        // is not a positive number falls back to 600.
        const double take = args.size() > 1 && args.last().toDouble() > 0 ? args.last().toDouble() : 600;
        const int rate = driftPicture.fps;
        std::printf("drift take: %dx%d@%d, %.0f s\n", driftPicture.width, driftPicture.height, rate, take);
        std::fflush(stdout);
        const QString path = freshFile("drift");
        const Figures f = throughOutput(Source::synthetic, path, take, Sound::recorded, driftPicture);
        check("long take with sound", f, take, rate);
        if (f.audioStreams != 1)
            fail("the long take has " + std::to_string(f.audioStreams) + " sound tracks");
        // The sound alone for the beeps, the pictures shrunk to a few pixels for the flashes.
        const double readFrom = wallSeconds();
        const std::vector<double> beeps = pixmoth::test::beepOnsets(path);
        const std::vector<double> flashes = pixmoth::test::flashTimes(path);
        const double readFor = wallSeconds() - readFrom;
        // A negative first time is how flashTimes() reports unreadable pictures. An empty list is
        // left to the count check further down.
        if (!flashes.empty() && flashes.front() < 0)
            fail("the pictures of the long take could not be read");
        // Each flash after the first second against the beep nearest to it, in ms; beeps and
        // flashes are both in time order.
        std::vector<double> offsets;
        // Carried over from flash to flash: both lists are in time order, so the nearest beep
        // cannot lie before the previous one and a single pass is enough.
        std::size_t next = 0;
        for (const double flash : flashes) {
            // With beeps at 1.0, 2.0 and 3.0 s and a flash at 2.01 s, the step to 2.0 is taken
            // (0.01 against 1.01) and the step to 3.0 is not (0.99 against 0.01). The offset is
            // then -10 ms, a beep ahead of its flash.
            while (next + 1 < beeps.size() && std::abs(beeps[next + 1] - flash) <= std::abs(beeps[next] - flash))
                ++next;
            if (flash >= 1 && next < beeps.size())
                offsets.push_back(1000 * (beeps[next] - flash));
        }
        // Asks for nearly one pair per second, with three to spare for the skipped start and the
        // cut-off end: 597 in a 600 s take. Without this, a few good pairs could pass for a whole
        // take.
        const std::size_t expected = std::size_t(take) - 3;
        if (offsets.size() < expected || beeps.size() < expected)
            fail("only " + std::to_string(offsets.size()) + " flashes with a beep (" + std::to_string(beeps.size())
                + " beeps) in a take of " + std::to_string(int(take)) + " s");
        // Averaging a tenth at either end keeps a single jittery beep from looking like drift.
        // With 597 offsets, 59 are averaged on each side.
        const std::size_t tenth = std::max<std::size_t>(1, offsets.size() / 10);
        double start = 0;
        double end = 0;
        double largest = 0;
        for (std::size_t i = 0; i < tenth; ++i) {
            start += offsets[i] / double(tenth);
            end += offsets[offsets.size() - 1 - i] / double(tenth);
        }
        for (const double offset : offsets)
            largest = std::max(largest, std::abs(offset));
        const bench::Spread spread = bench::spread(offsets);
        // A constant offset cancels out here: 2 ms at the start and 5 ms at the end are 3 ms of
        // drift.
        const double drift = end - start;
        const double frame = 1000.0 / rate;
        // Two separate demands. A steady offset of 18 ms has no drift, yet fails the second one,
        // as a frame at 60 fps lasts 16.7 ms.
        const bool met = std::abs(drift) < 20 && largest <= frame;
        std::printf("%zu beeps against their flashes (read in %.0f s), offset (beep minus flash) %s ms\n",
            offsets.size(), readFor, qPrintable(bench::describe(spread, "%.2f")));
        std::printf("  start (first tenth) %.2f ms, end (last tenth) %.2f ms, largest %.2f ms: drift %.2f ms\n", start,
            end, largest, drift);
        std::printf(
            "  goal: drift < 20 ms and every beep within one frame (%.1f ms): %s\n", frame, met ? "met" : "NOT met");
        return met ? 0 : 1;
    }

    const std::string encoder = outputEncoderDescription();
    std::printf("settings: %s\n", encoder.c_str());
    bool goalsMet = true;
    for (const Source source : sources) {
        std::vector<Figures> ours, bare;
        for (int run = 0; run < runs; ++run) {
            // Interleaved, so that both see the same machine.
            ours.push_back(throughOutput(source, freshFile("output"), seconds));
            check("GstMovieFileOutput", ours.back(), seconds);
            bare.push_back(barePipeline(source, freshFile("bare"), encoder, seconds));
            check("bare pipeline", bare.back(), seconds);
        }
        std::printf("%s, median (min–max) of %d runs:\n", sourceName(source), runs);
        printRow("mirroring + GstMovieFileOutput", ours);
        printRow("bare pipeline, same encode", bare);
        std::vector<double> ratios;
        bool whole = true;
        for (int run = 0; run < runs; ++run) {
            // Each run is divided by its neighbour in time and the median is taken of the ratios,
            // so a machine that slows down between runs affects both sides alike. 42 % against 40
            // % gives 1.05.
            ratios.push_back(ours[std::size_t(run)].cpuPerSecond() / bare[std::size_t(run)].cpuPerSecond());
            // Unlike CPU, where the median forgives an odd run, one incomplete recording is enough
            // to miss this goal. The bare pipeline's own losses are printed but not judged.
            whole = whole && ours[std::size_t(run)].whole();
        }
        const bench::Spread ratio = bench::spread(ratios);
        const bool cpuMet = ratio.median <= 1.10;
        goalsMet = goalsMet && cpuMet && whole;
        std::printf("  cpu output/bare %s   goal <= 1.10: %s;   every frame in the file, no gap, in every run: %s\n",
            qPrintable(bench::describe(ratio, "%.2f")), cpuMet ? "met" : "NOT met", whole ? "met" : "NOT met");
    }
    // The sound track: the same beeping device recorded with its sound and without.
    {
        std::vector<Figures> silent, withSound;
        for (int run = 0; run < runs; ++run) {
            silent.push_back(
                throughOutput(Source::synthetic, freshFile("sound-off"), seconds, Sound::deviceHasSoundNotRecorded));
            check("recording, sound off", silent.back(), seconds);
            // Checks that the two cases really differ by the sound track; otherwise the cost
            // worked out below would mean nothing.
            if (silent.back().audioStreams != 0)
                fail("a recording with Record Sound off has a sound track");
            withSound.push_back(throughOutput(Source::synthetic, freshFile("sound-on"), seconds, Sound::recorded));
            check("recording with sound", withSound.back(), seconds);
            if (withSound.back().audioStreams != 1)
                fail("a recording with sound has no sound track");
        }
        std::printf("synthetic device with sound, median (min–max) of %d runs:\n", runs);
        printRow("mirroring + output, sound off", silent);
        printRow("mirroring + output with sound", withSound);
        std::vector<double> added;
        for (int run = 0; run < runs; ++run)
            added.push_back(
                100 * (withSound[std::size_t(run)].cpuPerSecond() - silent[std::size_t(run)].cpuPerSecond()));
        const bench::Spread cost = bench::spread(added);
        const bool soundMet = cost.median < 5;
        goalsMet = goalsMet && soundMet;
        std::printf("  the sound track adds %s %% of one core   goal < 5: %s\n",
            qPrintable(bench::describe(cost, "%.1f")), soundMet ? "met" : "NOT met");
    }
    std::printf("goals %s\n", goalsMet ? "met" : "NOT met");
    return 0;
}
