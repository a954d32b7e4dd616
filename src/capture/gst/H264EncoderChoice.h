#pragma once

#include <gst/gst.h>
#include <string>

namespace pixmoth::capture::gst {

// The H.264 encoder a recording branch uses: a hardware encoder that really negotiates on this
// machine, else x264 tuned for screen content.
struct H264EncoderChoice {
    std::string factoryName;
    bool hardware = false;
};

// Probed once per process (a tiny test pipeline per candidate) and cached.
const H264EncoderChoice& h264EncoderChoice();

// Tries one hardware candidate; true when it exists and encodes a frame through h264parse.
bool h264EncoderNegotiates(const char* factoryName);

// A configured encoder; `framesPerSecond` (0 when unknown) sets the keyframe distance to at most
// two seconds. Returns nullptr when the element cannot be made.
GstElement* makeH264Encoder(const H264EncoderChoice& choice, int framesPerSecond);

// The keyframe distance in frames for the given rate (two seconds, 60 frames when unknown).
int keyframeDistance(int framesPerSecond);

} // namespace pixmoth::capture::gst
