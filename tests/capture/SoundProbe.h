#pragma once

#include <QString>
#include <vector>

namespace pixmoth::test {

// What ffprobe says about one stream of a movie file.
struct StreamFacts {
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    double startTime = -1;
    double duration = 0;
};

struct MovieStreams {
    std::vector<StreamFacts> video;
    std::vector<StreamFacts> audio;
};

MovieStreams probeStreams(const QString& path);

// The steps between the presentation times of consecutive sound packets from `from` seconds on, in
// seconds, as ffprobe reads them: every one an AAC frame's 1024 samples when each packet's
// duration is right.
struct PacketSteps {
    int packets = 0;
    double shortest = 0;
    double longest = 0;
};
PacketSteps soundPacketSteps(const QString& path, double from);

// Seconds from the file's start, as ffmpeg decodes it: the frames whose picture is white, and the
// onsets of beeps (a loud sample after at least 300 ms of quiet).
std::vector<double> flashTimes(const QString& path);
std::vector<double> beepOnsets(const QString& path);

} // namespace pixmoth::test
