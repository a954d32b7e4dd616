#pragma once

#include "capture/gst/GstRef.h"

#include <QSize>
#include <atomic>
#include <cstdint>
#include <gst/gst.h>
#include <memory>
#include <mutex>

namespace pixmoth::capture::gst {

// A preview drawn straight into a native window by a video sink of the window system:
//   tee → queue (leaky) → videoscale → capsfilter → videoconvert → sink (GstVideoOverlay)
// Frames are scaled in the pipeline to the size the window shows them at (the X sinks put images
// as they are) and drawn as soon as they are scaled, never through the app's own window. The
// branch is linked only while it has a window: a sink drawing into a destroyed window is an X
// error, which ends the process, so the branch is dismantled before its window may go.
// Main thread, but for the probes on the streaming threads.
class OverlayBranch final {
public:
    // Builds the branch drawing with `sinkFactory` into `window`; nullptr when an element is missing.
    static std::unique_ptr<OverlayBranch> make(const char* sinkFactory, guintptr window);
    // Unlinked and stopped first: after this nothing draws into the window any more.
    ~OverlayBranch();
    OverlayBranch(const OverlayBranch&) = delete;
    OverlayBranch& operator=(const OverlayBranch&) = delete;

    // Adds the branch to `pipeline` after `tee`, in the pipeline's state; false when it cannot.
    bool goLive(GstElement* pipeline, GstElement* tee);
    // The window's size in device pixels, and whether it is seen; frames are dropped before they
    // are scaled while it is not.
    void setTarget(QSize pixels, bool shown);
    // Draws the newest frame again at once (the window was resized or uncovered).
    void expose();

    guintptr window() const { return m_window; }
    // Frames handed to the sink so far; any thread.
    std::uint64_t framesShown() const { return m_framesShown.load(); }
    // The size frames are scaled to now (empty before the first format); any thread.
    QSize frameSize() const;

private:
    OverlayBranch() = default;
    static GstPadProbeReturn onQueueData(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn onSinkBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    // With m_mutex held.
    void updateScaleLocked();
    void dismantle();

    guintptr m_window = 0;
    GstRef<GstElement> m_bin;
    GstRef<GstElement> m_pipeline;
    GstRef<GstElement> m_tee;
    GstRef<GstPad> m_teePad;
    // Owned by the bin.
    GstElement* m_scaleFilter = nullptr;
    GstElement* m_sink = nullptr;

    mutable std::mutex m_mutex;
    QSize m_sourceSize;
    QSize m_pixels;
    QSize m_frameSize;
    std::atomic<bool> m_shown{ false };
    std::atomic<std::uint64_t> m_framesShown{ 0 };
};

// Whether `element` is an overlay branch's queue, whose streaming thread scales and converts; any
// thread, without the branch (which the main thread may be dismantling).
bool isOverlayQueue(GstElement* element);

} // namespace pixmoth::capture::gst
