#pragma once

#include <gst/gst.h>
#include <string>

namespace pixmoth::capture::sound {

// The AAC encoder a recording's sound goes through: libav's, else VisualOn's; both come with
// Debian's GStreamer plugins.
struct AacEncoderChoice {
    // Empty when neither is installed: recordings are then silent.
    std::string factoryName;
    // Samples of silence the encoder puts before the first one it was given; a decoder plays them,
    // so the sound is moved earlier by as much to stay in sync with the picture.
    int primingFrames = 0;
};

const AacEncoderChoice& aacEncoderChoice();

// A configured encoder, or null when none is installed.
GstElement* makeAacEncoder(const AacEncoderChoice& choice, const char* name);

} // namespace pixmoth::capture::sound
