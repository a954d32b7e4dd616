#pragma once

#include "capture/gst/GstRef.h"

#include <QString>
#include <gst/gst.h>
#include <memory>

namespace pixmoth::capture::gst {

// A device's own H.264 stream as it came, before it is decoded for the preview: a recording
// stores it without encoding it again. Any thread.
class EncodedVideo {
public:
    virtual ~EncodedVideo() = default;
    // The stream's tee; its request pads carry whole access units, stamped, keyframes without
    // the delta flag. The caller links across the source's bin.
    virtual GstElement* tee() const = 0;
    // Asks the device for a keyframe soon; the stream goes on meanwhile. The device keeps its
    // frame size from then until recordingDidEnd().
    virtual void requestKeyframe() = 0;
    virtual void recordingDidEnd() { }
};

// The elements one device contributes to the session: a bin whose single "src" pad gives raw
// video in a format the preview can show.
class GstCaptureSource {
public:
    enum class Conversion {
        none, // the element already produces a preview format
        convert, // raw video in any format
        decode, // compressed or muxed streams
        decodeJpeg, // MJPEG, through the JPEG decoder named when building
    };

    // Takes the reference to `bin`.
    explicit GstCaptureSource(GstElement* bin);
    virtual ~GstCaptureSource();
    GstCaptureSource(const GstCaptureSource&) = delete;
    GstCaptureSource& operator=(const GstCaptureSource&) = delete;

    // Wraps `element` (the bin takes it) in a new bin with a ghost "src" pad and returns a
    // reference to it; null and `error` set when an element is missing or will not link.
    // `modeCaps` (not taken) pins the device to one mode.
    static GstElement* buildBin(GstElement* element, Conversion conversion, QString& error,
        const GstCaps* modeCaps = nullptr, const char* jpegDecoder = "jpegdec");

    GstElement* bin() const { return m_bin.get(); }

    // Called by the session as the pipeline goes to PLAYING, and before it stops.
    virtual void didStartRunning() { }
    virtual void willStopRunning() { }

    // The device's own encoded stream, for sources that have one.
    virtual std::shared_ptr<EncodedVideo> encodedVideo() const { return nullptr; }

private:
    GstRef<GstElement> m_bin;
};

// The raw formats the session's branches take as they come, in the order we prefer them.
GstCaps* previewFormatCaps();

} // namespace pixmoth::capture::gst
