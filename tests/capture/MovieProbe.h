#pragma once

#include <QString>

namespace pixmoth::test {

// What ffprobe says about a movie file.
struct MovieFacts {
    bool readable = false;
    QString formatName;
    QString codec;
    QString pixelFormat;
    QString profile;
    int width = 0;
    int height = 0;
    double startTime = -1;
    double duration = 0;
    int frames = 0;
    bool firstFrameIsKey = false;
    // Seconds between consecutive keyframes, at most.
    double longestKeyframeGap = 0;
};

MovieFacts probeMovie(const QString& path);

} // namespace pixmoth::test
