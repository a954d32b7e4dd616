/*
 * Picks the first installed AAC encoder from a short list, together with its priming length, and
 * creates encoders of that kind.
 */
#include "capture/sound/AacEncoderChoice.h"

#include "capture/gst/GstRef.h"

namespace pixmoth::capture::sound {

namespace {

constexpr int bitrate = 128000;

AacEncoderChoice choose()
{
    // Measured at 48 kHz by decoding an encoded edge with ffmpeg and GStreamer alike.
    struct Candidate {
        const char* factory;
        int primingFrames;
    };
    // The order is the preference. At 48 kHz the priming is about 21.3 ms for 1024 frames and 33.3
    // ms for 1600.
    for (const Candidate candidate : { Candidate{ "avenc_aac", 1024 }, Candidate{ "voaacenc", 1600 } }) {
        if (gst::elementFactoryExists(candidate.factory))
            return { candidate.factory, candidate.primingFrames };
    }
    return {};
}

} // namespace

const AacEncoderChoice& aacEncoderChoice()
{
    // Looked up once per process, so an encoder installed later is not noticed until a restart.
    static const AacEncoderChoice choice = choose();
    return choice;
}

GstElement* makeAacEncoder(const AacEncoderChoice& choice, const char* name)
{
    if (choice.factoryName.empty())
        return nullptr;
    GstElement* encoder = gst_element_factory_make(choice.factoryName.c_str(), name);
    if (encoder)
        g_object_set(encoder, "bitrate", bitrate, nullptr);
    return encoder;
}

} // namespace pixmoth::capture::sound
