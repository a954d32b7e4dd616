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

// Seconds from the file's start, as ffmpeg decodes it: the frames whose picture is white, and the
// onsets of beeps (a loud sample after at least 300 ms of quiet).
std::vector<double> flashTimes(const QString& path);
std::vector<double> beepOnsets(const QString& path);

} // namespace pixmoth::test
