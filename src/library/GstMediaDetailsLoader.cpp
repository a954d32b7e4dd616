#include "library/GstMediaDetailsLoader.h"

#include "capture/gst/GstRef.h"
#include "core/MainThread.h"
#include "core/UniqueFd.h"

#include <QFile>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace pixmoth::library {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting load looks at its deadline and at a quit.
constexpr GstClockTime pollInterval = 50 * GST_MSECOND;

using capture::gst::GstRef;

// Opens a regular file (or a link to one) for reading without ever blocking: a FIFO or a
// device named like a movie is refused before anything reads from it.
core::UniqueFd openRegularFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    core::UniqueFd file(
        ::open(QFile::encodeName(url.toLocalFile()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info { };
    if (!file.isValid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return file;
}

// The type matters as well as the name: g_object_set reads its variadic value by the property's
// own type, so a 64-bit property of the same name would misread an int.
bool hasIntProperty(GstElement* element, const char* name)
{
    const GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name);
    return spec && G_PARAM_SPEC_VALUE_TYPE(spec) == G_TYPE_INT;
}

// Looks at the first structure alone; null, empty and ANY caps give false.
bool capsNameStartsWith(GstCaps* caps, const char* prefix)
{
    return caps && gst_caps_get_size(caps) > 0
        && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), prefix);
}

// Gives a null image when the sample lacks caps or a buffer, or when the frame cannot be mapped.
QImage imageFromSample(GstSample* sample)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return {};
    // The view borrows the mapped memory, so it must not be used after the unmap. The stride is
    // passed because rows may be padded.
    const QImage view(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
        GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGBX8888);
    const int side = MediaDetailsLoader::thumbnailMaximumSide;
    // The pipeline scaled the frame already; both paths copy out of the mapped frame.
    QImage image = view.width() > side || view.height() > side
        ? view.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : view.copy();
    gst_video_frame_unmap(&frame);
    return image;
}

// fdsrc ! decodebin, and for the first picture stream videoscale (to fit the thumbnail) !
// videoflip (the movie's orientation) ! videoconvert ! appsink. One per worker, reused for
// every file it loads. Decoders get a single thread: the workers already load files side by side.
class DetailsPipeline {
public:
    DetailsPipeline()
    {
        m_pipeline.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
        m_source = gst_element_factory_make("fdsrc", nullptr);
        m_decode = gst_element_factory_make("decodebin", nullptr);
        m_scale = gst_element_factory_make("videoscale", nullptr);
        m_fit = gst_element_factory_make("capsfilter", nullptr);
        m_flip = gst_element_factory_make("videoflip", nullptr);
        if (m_flip)
            gst_util_set_object_arg(G_OBJECT(m_flip), "video-direction", "auto");
        m_convert = gst_element_factory_make("videoconvert", nullptr);
        m_sink = gst_element_factory_make("appsink", nullptr);
        if (!capture::gst::allElementsMade({ m_source, m_decode, m_scale, m_fit, m_flip, m_convert, m_sink }))
            return;
        gst_bin_add_many(
            GST_BIN(m_pipeline.get()), m_source, m_decode, m_scale, m_fit, m_flip, m_convert, m_sink, nullptr);

        // Scaling the decoded frame first leaves the rest of the chain a few thousand pixels;
        // the box is square, so what fits before the turn fits after it.
        const QByteArray side = QByteArray::number(MediaDetailsLoader::thumbnailMaximumSide);
        const GstRef<GstCaps> fitCaps(gst_caps_from_string(
            ("video/x-raw,width=[1," + side + "],height=[1," + side + "],pixel-aspect-ratio=1/1").constData()));
        g_object_set(m_fit, "caps", fitCaps.get(), nullptr);
        const GstRef<GstCaps> sinkCaps(gst_caps_from_string("video/x-raw,format=RGBx"));
        g_object_set(m_sink, "caps", sinkCaps.get(), "sync", FALSE, "max-buffers", 1u, nullptr);
        if (!gst_element_link(m_source, m_decode)
            || !gst_element_link_many(m_scale, m_fit, m_flip, m_convert, m_sink, nullptr))
            return;
        g_signal_connect(m_decode, "pad-added", G_CALLBACK(&DetailsPipeline::padAdded), this);
        g_signal_connect(m_decode, "no-more-pads", G_CALLBACK(&DetailsPipeline::noMorePads), nullptr);
        g_signal_connect(m_decode, "autoplug-continue", G_CALLBACK(&DetailsPipeline::autoplugContinue), nullptr);
        g_signal_connect(m_pipeline.get(), "deep-element-added", G_CALLBACK(&DetailsPipeline::elementAdded), nullptr);
        m_valid = true;
    }

    ~DetailsPipeline() { gst_element_set_state(m_pipeline.get(), GST_STATE_NULL); }

    DetailsPipeline(const DetailsPipeline&) = delete;
    DetailsPipeline& operator=(const DetailsPipeline&) = delete;

    GstMediaDetailsLoader::Details read(
        const QUrl& url, std::chrono::milliseconds timeout, const std::atomic<bool>& quitting)
    {
        const Clock::time_point deadline = Clock::now() + timeout;
        if (!m_valid)
            return {};
        // GStreamer only ever sees a descriptor of a file checked to be regular.
        const core::UniqueFd file = openRegularFile(url);
        if (!file.isValid())
            return {};

        m_gate = GstClockTime(MediaDetailsLoader::thumbnailTimeSeconds * double(GST_SECOND));
        m_gateChecked = false;
        g_object_set(m_source, "fd", file.get(), nullptr);
        if (!m_flipIsFresh && !replaceFlip())
            return {};
        m_flipIsFresh = false;

        GstMediaDetailsLoader::Details details;
        if (gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE)
            details = waitForDetails(deadline, quitting);
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
        const std::lock_guard lock(m_mutex);
        m_videoPad.reset();
        m_anyPad.reset();
        return details;
    }

private:
    // videoflip keeps the turn it read from one file's tags through a stop, so each file gets
    // a new one.
    bool replaceFlip()
    {
        GstElement* flip = gst_element_factory_make("videoflip", nullptr);
        if (!flip)
            return false;
        gst_util_set_object_arg(G_OBJECT(flip), "video-direction", "auto");
        gst_element_unlink_many(m_fit, m_flip, m_convert, nullptr);
        gst_bin_remove(GST_BIN(m_pipeline.get()), m_flip);
        m_flip = flip;
        gst_bin_add(GST_BIN(m_pipeline.get()), m_flip);
        m_valid = gst_element_link_many(m_fit, m_flip, m_convert, nullptr);
        return m_valid;
    }

    GstMediaDetailsLoader::Details waitForDetails(Clock::time_point deadline, const std::atomic<bool>& quitting)
    {
        GstMediaDetailsLoader::Details details;
        const GstRef<GstBus> bus(gst_element_get_bus(m_pipeline.get()));
        const auto types
            = GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_APPLICATION);
        while (!quitting && Clock::now() < deadline) {
            const GstRef<GstMessage> message(gst_bus_timed_pop_filtered(bus.get(), pollInterval, types));
            if (!message)
                continue;
            switch (GST_MESSAGE_TYPE(message.get())) {
            case GST_MESSAGE_APPLICATION:
                // Every stream is known and none is a picture.
                if (hasVideo())
                    break;
                [[fallthrough]];
            case GST_MESSAGE_ERROR:
            case GST_MESSAGE_EOS:
                details.duration = streamDuration();
                return details;
            case GST_MESSAGE_ASYNC_DONE:
                if (const GstRef<GstSample> sample{ gst_app_sink_try_pull_preroll(GST_APP_SINK(m_sink), 0) }) {
                    details.duration = streamDuration();
                    details.thumbnail = imageFromSample(sample.get());
                    return details;
                }
                // The picture ended before the thumbnail time: go back for its first frame.
                if (m_gate == 0
                    || !(m_gate = 0,
                        gst_element_seek_simple(m_pipeline.get(), GST_FORMAT_TIME,
                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0))) {
                    details.duration = streamDuration();
                    return details;
                }
                break;
            default:
                break;
            }
        }
        return details;
    }

    bool hasVideo()
    {
        const std::lock_guard lock(m_mutex);
        return bool(m_videoPad);
    }

    std::optional<double> streamDuration()
    {
        gint64 duration = -1;
        if (!gst_element_query_duration(m_pipeline.get(), GST_FORMAT_TIME, &duration) || duration < 0) {
            const std::lock_guard lock(m_mutex);
            GstPad* pad = m_videoPad ? m_videoPad.get() : m_anyPad.get();
            if (!pad || !gst_pad_query_duration(pad, GST_FORMAT_TIME, &duration) || duration < 0)
                return std::nullopt;
        }
        return double(duration) / double(GST_SECOND);
    }

    static void padAdded(GstElement*, GstPad* pad, gpointer data)
    {
        auto* self = static_cast<DetailsPipeline*>(data);
        GstRef<GstCaps> caps(gst_pad_get_current_caps(pad));
        if (!caps)
            caps.reset(gst_pad_query_caps(pad, nullptr));
        const std::lock_guard lock(self->m_mutex);
        if (!self->m_anyPad)
            self->m_anyPad.reset(GST_PAD(gst_object_ref(pad)));
        if (self->m_videoPad || !capsNameStartsWith(caps.get(), "video/x-raw"))
            return;
        const GstRef<GstPad> sink(gst_element_get_static_pad(self->m_scale, "sink"));
        if (gst_pad_link(pad, sink.get()) != GST_PAD_LINK_OK)
            return;
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &DetailsPipeline::gateFrames, self, nullptr);
        self->m_videoPad.reset(GST_PAD(gst_object_ref(pad)));
    }

    // Passes the signal on as a bus message, so that the thread waiting in waitForDetails makes
    // the decision.
    static void noMorePads(GstElement* decode, gpointer)
    {
        gst_element_post_message(
            decode, gst_message_new_application(GST_OBJECT(decode), gst_structure_new_empty("no-more-pads")));
    }

    // Sound is never decoded: only its length is wanted, and the demuxer knows it.
    static gboolean autoplugContinue(GstElement*, GstPad*, GstCaps* caps, gpointer)
    {
        // FALSE makes decodebin expose the pad undecoded, so padAdded still sees it and can keep
        // it for the duration.
        return !capsNameStartsWith(caps, "audio/");
    }

    // Connected to the pipeline's deep signal because decodebin creates its decoders inside
    // itself, where a plain element-added on the pipeline would not report them.
    static void elementAdded(GstBin*, GstBin*, GstElement* element, gpointer)
    {
        if (hasIntProperty(element, "max-threads"))
            g_object_set(element, "max-threads", 1, nullptr);
    }

    // Drops decoded frames that end before the thumbnail time, so the first frame to reach the
    // sink is the one shown at that time; a movie no longer than that shows its first frame.
    static GstPadProbeReturn gateFrames(GstPad* pad, GstPadProbeInfo* info, gpointer data)
    {
        auto* self = static_cast<DetailsPipeline*>(data);
        const GstClockTime gate = self->m_gate;
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (gate == 0 || !buffer || !GST_BUFFER_PTS_IS_VALID(buffer))
            return GST_PAD_PROBE_OK;
        if (!self->m_gateChecked.exchange(true)) {
            gint64 duration = -1;
            if (gst_pad_query_duration(pad, GST_FORMAT_TIME, &duration) && duration >= 0
                && GstClockTime(duration) <= gate) {
                self->m_gate = 0;
                return GST_PAD_PROBE_OK;
            }
        }
        GstClockTime position = GST_BUFFER_PTS(buffer);
        if (const GstRef<GstEvent> event{ gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0) }) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event.get(), &segment);
            const GstClockTime streamTime = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, position);
            if (GST_CLOCK_TIME_IS_VALID(streamTime))
                position = streamTime;
        }
        const bool ended
            = GST_BUFFER_DURATION_IS_VALID(buffer) ? position + GST_BUFFER_DURATION(buffer) <= gate : position < gate;
        return ended ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
    }

    GstRef<GstElement> m_pipeline;
    GstElement* m_source = nullptr;
    GstElement* m_decode = nullptr;
    GstElement* m_scale = nullptr;
    GstElement* m_fit = nullptr;
    GstElement* m_flip = nullptr;
    GstElement* m_convert = nullptr;
    GstElement* m_sink = nullptr;
    // False until everything is linked, and again if a new videoflip cannot be linked; from then
    // on every read gives empty details.
    bool m_valid = false;
    bool m_flipIsFresh = true;

    // Shared with the streaming threads of the file being read.
    std::mutex m_mutex;
    GstRef<GstPad> m_videoPad;
    GstRef<GstPad> m_anyPad;
    // Zero lets every frame through. Atomic because both the loading thread and the streaming
    // threads read and clear it.
    std::atomic<GstClockTime> m_gate{ 0 };
    std::atomic<bool> m_gateChecked{ false };
};

} // namespace

// Held by the loader and by each worker, so a worker left behind at a quit still has valid state.
// The mutex guards the queue, both counters and the relay; `quitting` is atomic because a running
// load reads it without the lock.
struct GstMediaDetailsLoader::Shared {
    struct Job {
        QUrl url;
        // Made and read on the context's thread only; the worker just carries it.
        std::shared_ptr<const QPointer<QObject>> target;
        DurationHandler onDuration;
        ThumbnailHandler onThumbnail;
    };

    explicit Shared(std::chrono::milliseconds fileTimeout)
        : fileTimeout(fileTimeout)
        , relay(std::make_unique<QObject>())
    {
    }

    const std::chrono::milliseconds fileTimeout;
    std::atomic<bool> quitting{ false };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable exited;
    std::deque<Job> queue;
    int workers = 0; // started and not yet ended
    // Workers waiting for a job, including those notified but not yet awake.
    int idle = 0;
    // Lives on the loader's thread and delivers results there; gone with the loader.
    std::unique_ptr<QObject> relay;
};

// The limit stays between 1 and the ideal thread count: on four cores, 8 becomes 4 and 0 becomes
// 1.
GstMediaDetailsLoader::GstMediaDetailsLoader(int maximumConcurrentLoads, std::chrono::milliseconds fileTimeout)
    : m_maximumConcurrentLoads(std::clamp(maximumConcurrentLoads, 1, std::max(1, QThread::idealThreadCount())))
    , m_shared(std::make_shared<Shared>(fileTimeout))
{
}

GstMediaDetailsLoader::~GstMediaDetailsLoader()
{
    // Declared before the lock and so destroyed after it is released: whatever the dropped
    // handlers captured is freed outside the mutex.
    std::deque<Shared::Job> dropped;
    std::unique_lock lock(m_shared->mutex);
    m_shared->quitting = true;
    dropped.swap(m_shared->queue);
    // Idle workers wake, see the flag and leave. They need the mutex for that, and the wait below
    // gives it up meanwhile.
    m_shared->wake.notify_all();
    // Running loads notice the quit within a poll interval; one stuck past that is left behind
    // rather than keeping the quit waiting, and its result goes nowhere.
    m_shared->exited.wait_for(lock, quitWait, [this] { return m_shared->workers == 0; });
    // Done under the mutex, so no worker is posting to the relay at that moment. Results already
    // queued on it are dropped with it.
    m_shared->relay.reset();
}

void GstMediaDetailsLoader::load(
    const QUrl& url, QObject* context, DurationHandler onDuration, ThumbnailHandler onThumbnail)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->queue.push_back(
        { url, std::make_shared<const QPointer<QObject>>(context), std::move(onDuration), std::move(onThumbnail) });
    // Compares with the whole queue because an idle worker may not have woken yet: with one idle,
    // a first job starts no thread, but a second one queued before it wakes does. At the limit,
    // jobs wait for a busy worker to come round.
    if (m_shared->idle < int(m_shared->queue.size()) && m_shared->workers < m_maximumConcurrentLoads) {
        // Counted before the thread runs, so a burst of loads cannot pass the limit and the
        // destructor also waits for a thread that has barely started.
        ++m_shared->workers;
        std::thread(&GstMediaDetailsLoader::runWorker, m_shared).detach();
    }
    m_shared->wake.notify_one();
}

void GstMediaDetailsLoader::runWorker(std::shared_ptr<Shared> shared)
{
    {
        // Lives in an inner block so that it is torn down before the worker count drops; the lock,
        // declared after it, is released first, so the teardown does not hold up others.
        DetailsPipeline pipeline;
        std::unique_lock lock(shared->mutex);
        while (true) {
            ++shared->idle;
            shared->wake.wait(lock, [&] { return shared->quitting || !shared->queue.empty(); });
            --shared->idle;
            if (shared->quitting)
                break;
            Shared::Job job = std::move(shared->queue.front());
            shared->queue.pop_front();
            // Loading takes long, so it runs unlocked; load() and the other workers go on
            // meanwhile.
            lock.unlock();

            const Details details = pipeline.read(job.url, shared->fileTimeout, shared->quitting);

            lock.lock();
            // The mutex is held across the post, which keeps the relay alive as postToMainThread
            // requires.
            if (shared->relay && !shared->quitting) {
                core::postToMainThread(shared->relay.get(),
                    [target = std::move(job.target), onDuration = std::move(job.onDuration),
                        onThumbnail = std::move(job.onThumbnail), details] {
                        if (*target)
                            onDuration(details.duration);
                        // Checked again because onDuration may have destroyed the context. A
                        // context that was null from the start gets neither call.
                        if (*target)
                            onThumbnail(details.thumbnail);
                    });
            }
#ifdef __GLIBC__
            // The decoded frames are freed by now; hand the memory back once the batch is done.
            if (shared->queue.empty() && shared->idle == shared->workers - 1) {
                // This worker is not counted as idle here, so with three workers the trim runs
                // when the other two are. Jobs queued during it are not missed, as the wait checks
                // the queue before sleeping.
                lock.unlock();
                malloc_trim(0);
                lock.lock();
            }
#endif
        }
    }
    const std::lock_guard lock(shared->mutex);
    --shared->workers;
    shared->exited.notify_all();
}

// Does the whole load on the calling thread with a pipeline of its own. Its quit flag stays false,
// so an unfinished load ends at the timeout.
GstMediaDetailsLoader::Details GstMediaDetailsLoader::readDetails(const QUrl& url, std::chrono::milliseconds timeout)
{
    const std::atomic<bool> quitting{ false };
    DetailsPipeline pipeline;
    return pipeline.read(url, timeout, quitting);
}

} // namespace pixmoth::library
