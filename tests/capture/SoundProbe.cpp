/*
 * Measures recorded movie files by running ffprobe and ffmpeg and reading their output. The
 * ffprobe calls return JSON, from which stream facts and packet times are taken; the ffmpeg calls
 * return raw grey pixels or raw samples, which are scanned for white pictures and loud onsets. The
 * calls block until the program ends, and a failed run yields empty output, which each function
 * turns into its own empty or marker result. Nothing is kept between calls.
 */
#include "SoundProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pixmoth::test {

namespace {

// Pictures are shrunk to this width and height, so one takes 8 × 8 = 64 bytes, one per grey pixel.
constexpr int probeSize = 8;
constexpr int flashLuma = 150;
// An absolute 16-bit sample value, about an eighth of full scale.
constexpr int loud = 4000;
constexpr int sampleRate = 48000;
// In samples: 48000 × 3 / 10 = 14400, which is 300 ms. Multiplying first keeps the integer
// division exact.
constexpr int quietBeforeOnset = sampleRate * 3 / 10;

// Waits at most two minutes. A program that can't start, takes longer, crashes or exits with an
// error gives an empty array, so partial output never reaches the caller; a process still running
// is killed when the QProcess is destroyed.
QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

QJsonObject probe(const QStringList& arguments)
{
    // Empty output parses to a null document, whose object is empty, so a failed run looks to
    // callers like a file without streams or packets.
    return QJsonDocument::fromJson(
        run(QStringLiteral("ffprobe"),
            QStringList{ QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"), QStringLiteral("json") }
                + arguments))
        .object();
}

// ffprobe writes times and the sample rate as JSON strings, which are converted here. The fallback
// covers a missing key and also a value that is a plain JSON number.
double number(const QJsonObject& object, const char* key, double fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString().toDouble() : fallback;
}

} // namespace

MovieStreams probeStreams(const QString& path)
{
    MovieStreams streams;
    const QJsonObject info = probe({ QStringLiteral("-show_streams"), path });
    for (const QJsonValue& value : info.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        StreamFacts facts;
        facts.codec = stream.value(QStringLiteral("codec_name")).toString();
        facts.sampleRate = int(number(stream, "sample_rate", 0));
        // Unlike the sample rate, this one is a plain number in ffprobe's JSON, so number() would
        // return its fallback.
        facts.channels = stream.value(QStringLiteral("channels")).toInt();
        facts.startTime = number(stream, "start_time", -1);
        facts.duration = number(stream, "duration", 0);
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        if (type == QStringLiteral("video"))
            streams.video.push_back(facts);
        else if (type == QStringLiteral("audio"))
            streams.audio.push_back(facts);
    }
    return streams;
}

PacketSteps soundPacketSteps(const QString& path, double from)
{
    PacketSteps steps;
    const QJsonObject info = probe({ QStringLiteral("-select_streams"), QStringLiteral("a:0"),
        QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"), path });
    double last = 0;
    for (const QJsonValue& value : info.value(QStringLiteral("packets")).toArray()) {
        const double time = number(value.toObject(), "pts_time", -1);
        // A packet without a time reads as -1 and is dropped here too, as long as `from` is not
        // negative.
        if (time < from)
            continue;
        // The first packet kept has no predecessor to measure from. Times 1.00, 1.02 and 1.05 give
        // 3 packets, a shortest step of 0.02 and a longest of 0.03.
        if (steps.packets > 0) {
            const double step = time - last;
            // The first step replaces the initial 0, which would otherwise stay the shortest for
            // good.
            steps.shortest = steps.packets == 1 ? step : std::min(steps.shortest, step);
            steps.longest = steps.packets == 1 ? step : std::max(steps.longest, step);
        }
        last = time;
        ++steps.packets;
    }
    return steps;
}

std::vector<double> flashTimes(const QString& path)
{
    std::vector<double> times;
    // The pictures' times from their packets, read without decoding; in time order they are the
    // decoded frames' order.
    const QJsonObject info = probe({ QStringLiteral("-select_streams"), QStringLiteral("v:0"),
        QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"), path });
    std::vector<double> frameTimes;
    for (const QJsonValue& value : info.value(QStringLiteral("packets")).toArray())
        frameTimes.push_back(number(value.toObject(), "pts_time", -1));
    // Packets are stored in decoding order, which differs from display order when a movie has
    // B-frames.
    std::sort(frameTimes.begin(), frameTimes.end());
    // One decoding pass, each picture shrunk to a few grey pixels at once.
    const QByteArray pixels = run(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
            QStringLiteral("0:v:0"), QStringLiteral("-vsync"), QStringLiteral("passthrough"), QStringLiteral("-vf"),
            QStringLiteral("scale=%1:%1,format=gray").arg(probeSize), QStringLiteral("-f"), QStringLiteral("rawvideo"),
            QStringLiteral("-") });
    const qsizetype frameBytes = probeSize * probeSize;
    // Times and pictures are matched by index alone, so their counts must agree: 120 packets need
    // 7680 bytes. The single -1 tells a failed reading from a movie without flashes, which gives
    // an empty list.
    if (frameTimes.empty() || pixels.size() != qsizetype(frameTimes.size()) * frameBytes)
        return { -1 };
    for (std::size_t i = 0; i < frameTimes.size(); ++i) {
        int sum = 0;
        for (qsizetype b = 0; b < frameBytes; ++b)
            sum += quint8(pixels[qsizetype(i) * frameBytes + b]);
        // The mean is an integer division, so a picture counts from a sum of 9664 on, a mean of
        // 151.
        if (sum / frameBytes > flashLuma)
            times.push_back(frameTimes[i]);
    }
    return times;
}

std::vector<double> beepOnsets(const QString& path)
{
    const MovieStreams streams = probeStreams(path);
    if (streams.audio.empty())
        return {};
    const QByteArray raw = run(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
            QStringLiteral("0:a:0"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
            QString::number(sampleRate), QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-") });
    std::vector<double> onsets;
    const qsizetype count = raw.size() / 2;
    // Starts as if quiet had gone before, so a beep on the very first sample counts as an onset.
    qsizetype quiet = quietBeforeOnset;
    for (qsizetype i = 0; i < count; ++i) {
        std::int16_t sample = 0;
        std::memcpy(&sample, raw.constData() + 2 * i, 2);
        // The sample is widened to int first, so that -32768 has an absolute value.
        if (std::abs(int(sample)) < loud) {
            ++quiet;
            continue;
        }
        // A beep's wave passes through quiet values around each zero crossing, but far fewer than
        // 14400 in a row, so one beep gives one onset. Sample 96000 in a track starting at 0.02 s
        // is reported as 2.02 s.
        if (quiet >= quietBeforeOnset)
            onsets.push_back(streams.audio.front().startTime + double(i) / sampleRate);
        quiet = 0;
    }
    return onsets;
}

} // namespace pixmoth::test
