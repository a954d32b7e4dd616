#pragma once

#include <gst/gst.h>
#include <string>
#include <vector>

namespace pixmoth::capture::gst {

// The H.264 encoder a recording branch uses: a hardware encoder that really produces what
// recording demands on this machine, else x264 tuned for screen content.
struct H264EncoderChoice {
    std::string factoryName;
    bool hardware = false;
    // The profile recordings are made in ("high", "main", "constrained-baseline").
    std::string profile = "high";
    bool operator==(const H264EncoderChoice&) const = default;
};

// The profiles browsers play, best first.
const std::vector<std::string>& browserPlayableH264Profiles();

// The hardware encoders tried, best first.
const std::vector<std::string>& hardwareH264Candidates();

// Tries each candidate in order and takes the first that encodes in a browser-playable profile
// (its best one); x264 in High when none does. Blocks (a tiny pipeline per candidate and profile).
H264EncoderChoice probeH264Encoders(const std::vector<std::string>& candidates);

// Starts the process's probe of hardwareH264Candidates() on a worker thread; later calls do nothing.
void startH264EncoderProbe();
// The process's choice; starts the probe if nobody did and waits for it.
const H264EncoderChoice& h264EncoderChoice();
// Prints "[Recording] Encoder: <element>" the first time it is called in the process.
void announceH264Encoder(const H264EncoderChoice& choice);

// Whether the element exists and encodes I420 frames into exactly `profile` through the caps
// and parser a recording branch uses.
bool h264EncoderNegotiates(const char* factoryName, const char* profile);

// The caps a recording branch demands of the encoder's output.
GstCaps* recordingH264Caps(const H264EncoderChoice& choice);

// A configured encoder; `framesPerSecond` (0 when unknown) sets the keyframe distance to at most
// two seconds. Returns nullptr when the element cannot be made.
GstElement* makeH264Encoder(const H264EncoderChoice& choice, int framesPerSecond);

// The keyframe distance in frames for the given rate (two seconds, 60 frames when unknown).
int keyframeDistance(int framesPerSecond);

} // namespace pixmoth::capture::gst
