/*
 * Runs a GStreamer test pipeline whose tee feeds a preview sink and whatever recording output is
 * attached, playing the part of the session around that output. The source is either live, with
 * optional sound, or a fixed number of frames released as fast as the recording's queue takes
 * them. Pad probes count preview frames and can make the source fall silent or fail on demand. A
 * separate thread pops bus messages, offers each to the attached output first and keeps the errors
 * it does not claim. Call start() before waiting on running time.
 */
#include "RecordingTestPipeline.h"

#include <string>

namespace pixmoth::test {

namespace {

// What the probe on the source's pad does with a buffer: pass it, drop it, or answer it with an
// error.
enum SourceMode { flowing = 0, silent = 1, failing = 2 };

std::string rawCaps(int width, int height, int fps)
{
    return "video/x-raw,format=I420,width=" + std::to_string(width) + ",height=" + std::to_string(height)
        + ",framerate=" + std::to_string(fps) + "/1";
}

// Holds each frame until a recording's queue has room for it, so a source faster than real time
// loses nothing to the queue's leak.
GstPadProbeReturn waitForRecordingQueue(GstPad*, GstPadProbeInfo*, gpointer data)
{
    auto* pipeline = static_cast<GstElement*>(data);
    // Gives up after 600000 sleeps of 100 µs, at least 60 s, and lets the frame through, so a
    // recording that never drains cannot block the streaming thread for good.
    for (int waited = 0; waited < 600000; ++waited) {
        // Stays at the maximum while there is no queue or it is not linked, so frames also wait
        // for a recording to begin.
        guint level = G_MAXUINT;
        if (GstElement* queue = gst_bin_get_by_name(GST_BIN(pipeline), "queue")) {
            // Only once the recording is linked to the tee: a frame before that is not recorded.
            bool linked = false;
            // The queue's parent is the recording's own bin, and that bin's sink pad is what gets
            // linked to the tee.
            if (GstObject* branch = gst_object_get_parent(GST_OBJECT(queue))) {
                if (GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(branch), "sink")) {
                    linked = gst_pad_is_linked(sink);
                    gst_object_unref(sink);
                }
                gst_object_unref(branch);
            }
            if (linked)
                g_object_get(queue, "current-level-buffers", &level, nullptr);
            gst_object_unref(queue);
        }
        if (level < 8)
            break;
        g_usleep(100);
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

RecordingTestPipeline::RecordingTestPipeline(int width, int height, int fps, TestSound sound)
{
    // The sine entry carries a second property along: it expands to "wave=sine volume=0.3" in the
    // description.
    const std::string wave = sound == TestSound::silence ? "silence" : "sine volume=0.3";
    // The leaky queue drops old frames instead of blocking, so a slow preview does not hold up the
    // tee. The sound tee has no branch until a recording adds one; without allow-not-linked, the
    // audio source would stop with an error.
    build("videotestsrc name=source is-live=true pattern=ball ! " + rawCaps(width, height, fps)
        + " ! tee name=tee ! queue max-size-buffers=2 max-size-bytes=0 max-size-time=0 leaky=downstream"
          " ! fakesink name=preview sync=true"
        + (sound != TestSound::none
                ? " audiotestsrc is-live=true wave=" + wave + " ! tee name=soundtee allow-not-linked=true"
                : ""));
    if (sound != TestSound::none && m_pipeline)
        m_soundTee = gst_bin_get_by_name(GST_BIN(m_pipeline), "soundtee");
}

RecordingTestPipeline::RecordingTestPipeline(int width, int height, int fps, int frames)
{
    // The probe below holds the first frame until a recording is linked. With async=false the sink
    // does not wait for that frame to preroll, so start() can reach PLAYING before there is a
    // recording.
    build("videotestsrc name=source is-live=false pattern=ball num-buffers=" + std::to_string(frames) + " ! "
        + rawCaps(width, height, fps) + " ! tee name=tee ! fakesink name=preview sync=false async=false");
    if (!m_tee)
        return;
    GstPad* teeSink = gst_element_get_static_pad(m_tee, "sink");
    gst_pad_add_probe(teeSink, GST_PAD_PROBE_TYPE_BUFFER, waitForRecordingQueue, m_pipeline, nullptr);
    gst_object_unref(teeSink);
}

void RecordingTestPipeline::build(const std::string& description)
{
    GError* error = nullptr;
    // Parsing can set an error and still return a pipeline, so the pointer decides whether to go
    // on, not the error.
    m_pipeline = gst_parse_launch(description.c_str(), &error);
    if (error)
        g_error_free(error);
    if (!m_pipeline)
        return;
    m_source = gst_bin_get_by_name(GST_BIN(m_pipeline), "source");
    m_tee = gst_bin_get_by_name(GST_BIN(m_pipeline), "tee");

    GstElement* preview = gst_bin_get_by_name(GST_BIN(m_pipeline), "preview");
    GstPad* previewPad = gst_element_get_static_pad(preview, "sink");
    gst_pad_add_probe(
        previewPad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer self) {
            ++static_cast<RecordingTestPipeline*>(self)->m_previewFrames;
            return GST_PAD_PROBE_OK;
        },
        this, nullptr);
    gst_object_unref(previewPad);
    gst_object_unref(preview);

    GstPad* sourcePad = gst_element_get_static_pad(m_source, "src");
    // The mode is read anew for each buffer, so a switch takes effect with the next frame.
    gst_pad_add_probe(
        sourcePad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer self) {
            switch (static_cast<RecordingTestPipeline*>(self)->m_sourceMode.load()) {
            case silent:
                return GST_PAD_PROBE_DROP;
            case failing:
                // A probe that returns HANDLED owns the buffer, so it is released and cleared
                // here. The flow error travels back to the source, which stops and posts an error
                // on the bus.
                gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
                GST_PAD_PROBE_INFO_DATA(info) = nullptr;
                GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_ERROR;
                return GST_PAD_PROBE_HANDLED;
            default:
                return GST_PAD_PROBE_OK;
            }
        },
        this, nullptr);
    gst_object_unref(sourcePad);

    // Started last, because the loop reads m_pipeline and m_source without a lock.
    m_busThread = std::thread([this] { busLoop(); });
}

RecordingTestPipeline::~RecordingTestPipeline()
{
    // Detached while the pipeline and the bus thread are still running.
    if (m_output)
        m_output->detachFromSession();
    if (m_pipeline)
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
    // The loop notices the flag within about 20 ms when the bus is idle. It must be joined before
    // the references below are dropped, since it uses the pipeline's bus and compares against
    // m_source.
    m_stopBus = true;
    if (m_busThread.joinable())
        m_busThread.join();
    m_output.reset();
    if (m_tee)
        gst_object_unref(m_tee);
    if (m_soundTee)
        gst_object_unref(m_soundTee);
    if (m_source)
        gst_object_unref(m_source);
    if (m_pipeline)
        gst_object_unref(m_pipeline);
}

bool RecordingTestPipeline::start()
{
    if (!m_pipeline || gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    // The state change may complete later, so wait up to 5 s. A timeout is not reported as a
    // failure; the comparison with PLAYING catches it.
    GstState state = GST_STATE_NULL;
    return gst_element_get_state(m_pipeline, &state, nullptr, 5 * GST_SECOND) != GST_STATE_CHANGE_FAILURE
        && state == GST_STATE_PLAYING;
}

void RecordingTestPipeline::attach(const std::shared_ptr<capture::gst::GstMovieFileOutput>& output)
{
    {
        // Stored before attaching, so messages posted meanwhile already reach the output. The lock
        // covers just the pointer, not the calls into the output.
        std::lock_guard lock(m_mutex);
        m_output = output;
    }
    output->attachToSession(m_pipeline, m_tee);
    output->setSoundSource(m_soundTee);
}

GstClockTime RecordingTestPipeline::runningTime() const
{
    return gst_element_get_current_running_time(m_pipeline);
}

void RecordingTestPipeline::runFor(std::chrono::milliseconds duration) const
{
    // Counts the pipeline's clock, not wall time: from 1200 ms, a wait of 50 ends at 1250 or a
    // little later, given the 10 ms sleeps.
    const GstClockTime until = runningTime() + GstClockTime(duration.count()) * GST_MSECOND;
    while (runningTime() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::vector<QString> RecordingTestPipeline::unclaimedErrors() const
{
    std::lock_guard lock(m_mutex);
    return m_unclaimedErrors;
}

void RecordingTestPipeline::silenceSource()
{
    m_sourceMode = silent;
}

void RecordingTestPipeline::failSource()
{
    m_sourceMode = failing;
}

void RecordingTestPipeline::busLoop()
{
    GstBus* bus = gst_element_get_bus(m_pipeline);
    while (!m_stopBus) {
        // The short timeout lets the loop look at the stop flag even when no messages arrive.
        GstMessage* message = gst_bus_timed_pop(bus, 20 * GST_MSECOND);
        if (!message)
            continue;
        // This copy keeps the output alive while it handles the message, with the lock already
        // released.
        std::shared_ptr<capture::gst::GstMovieFileOutput> output;
        {
            std::lock_guard lock(m_mutex);
            output = m_output;
        }
        const bool claimed = output && output->handleBusMessage(message);
        if (!claimed && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString text = QString::fromUtf8(error ? error->message : "unknown error");
            if (error)
                g_error_free(error);
            {
                std::lock_guard lock(m_mutex);
                m_unclaimedErrors.push_back(text);
            }
            // What the session does when its source fails.
            if (output && GST_MESSAGE_SRC(message) == GST_OBJECT(m_source))
                output->sessionSourceDidFail(text);
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
}

} // namespace pixmoth::test
