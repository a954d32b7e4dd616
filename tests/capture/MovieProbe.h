#pragma once

#include <QString>
#include <QStringList>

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
    // Frames from a keyframe up to the next one (or the end), at most.
    int longestKeyframeRun = 0;
    // Bytes of all video packets together, and the file's size.
    qint64 packetBytes = 0;
    qint64 fileSize = 0;
    // Distinct sizes of the decoded frames, as "WxH".
    QStringList frameSizes;
    // What ffprobe warns about, and what `ffmpeg -v error` and GStreamer report while decoding
    // every frame (decoding timestamps that do not rise included); empty for a clean file.
    QString complaints;
};

// How the pictures were stamped: a regular source's on its frame grid, where any two closer
// than a frame's time are a fault; a phone's on arrival, where only time running backwards is.
enum class FrameTiming { regular, asArrived };

MovieFacts probeMovie(const QString& path, FrameTiming timing = FrameTiming::regular);

} // namespace pixmoth::test
