/*
 * Runs ffprobe, ffmpeg and gst-launch-1.0 as child processes and gathers what they print into one
 * MovieFacts. A stream query comes first and decides whether the file counts as readable; packet
 * and frame queries then yield keyframe spacing, byte totals and picture sizes. Whole-file checks
 * come last and end up as text in the complaints, together with decoding stamps found out of
 * order. The calling thread blocks while the tools run one after another.
 */
#include "MovieProbe.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace pixmoth::test {

namespace {

// A tool that is missing, times out, crashes or exits with an error gives an empty object, as does
// output that is not JSON. Callers therefore see absent keys, not a failure.
QJsonObject runProbe(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
        QStringList{ QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"), QStringLiteral("json") }
            + arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// Standard error of a tool that checks the whole file.
QString complaintsOf(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // With the channels merged, anything printed to standard output counts as a complaint too.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return program + QStringLiteral(" did not finish");
    QString text = QString::fromUtf8(process.readAll()).trimmed();
    // A tool that fails without printing a word still returns text here, so its failure is not
    // taken for silence.
    if (process.exitCode() != 0)
        text += QStringLiteral(" (%1 exited with %2)").arg(program).arg(process.exitCode());
    return text;
}

} // namespace

MovieFacts probeMovie(const QString& path, FrameTiming timing)
{
    MovieFacts facts;
    // -count_frames makes ffprobe decode the stream and fill in nb_read_frames, a count of real
    // frames instead of a number from the header.
    const QJsonObject info = runProbe({ QStringLiteral("-count_frames"), QStringLiteral("-show_streams"),
        QStringLiteral("-show_format"), QStringLiteral("-select_streams"), QStringLiteral("v:0"), path });
    const QJsonArray streams = info.value(QStringLiteral("streams")).toArray();
    // Complaints stay empty on this path as well, so they mean something only when `readable` is
    // true.
    if (streams.isEmpty())
        return facts;
    const QJsonObject stream = streams.first().toObject();
    const QJsonObject format = info.value(QStringLiteral("format")).toObject();
    facts.readable = true;
    facts.formatName = format.value(QStringLiteral("format_name")).toString();
    facts.codec = stream.value(QStringLiteral("codec_name")).toString();
    facts.pixelFormat = stream.value(QStringLiteral("pix_fmt")).toString();
    facts.profile = stream.value(QStringLiteral("profile")).toString();
    facts.width = stream.value(QStringLiteral("width")).toInt();
    facts.height = stream.value(QStringLiteral("height")).toInt();
    // ffprobe writes times as strings. A missing start time becomes -1, which cannot be mistaken
    // for a start at 0.
    facts.startTime = stream.value(QStringLiteral("start_time")).toString(QStringLiteral("-1")).toDouble();
    facts.duration = format.value(QStringLiteral("duration")).toString().toDouble();
    facts.frames = stream.value(QStringLiteral("nb_read_frames")).toString().toInt();

    const QJsonObject packets = runProbe({ QStringLiteral("-select_streams"), QStringLiteral("v:0"),
        QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time,dts_time,flags,size"), path });
    QStringList backwards;
    double lastDecode = -1;
    // Negative means no keyframe so far; a keyframe at time 0 must already count as one.
    double lastKey = -1;
    int sinceKey = 0;
    bool first = true;
    for (const QJsonValue& value : packets.value(QStringLiteral("packets")).toArray()) {
        const QJsonObject packet = value.toObject();
        const bool key = packet.value(QStringLiteral("flags")).toString().startsWith(QLatin1Char('K'));
        const double time = packet.value(QStringLiteral("pts_time")).toString().toDouble();
        const double decode = packet.value(QStringLiteral("dts_time")).toString().toDouble();
        // Equal stamps are reported too. The first packet has no predecessor, so it is exempt
        // whatever its stamp.
        if (!first && decode <= lastDecode)
            backwards << QStringLiteral("packet decoded at %1 s after one at %2 s").arg(decode).arg(lastDecode);
        lastDecode = decode;
        facts.packetBytes += packet.value(QStringLiteral("size")).toString().toLongLong();
        if (first)
            facts.firstFrameIsKey = key;
        first = false;
        if (key) {
            // Measured in presentation time: keyframes at 0, 2 and 4.5 s give gaps of 2 and 2.5,
            // and 2.5 is kept.
            if (lastKey >= 0)
                facts.longestKeyframeGap = std::max(facts.longestKeyframeGap, time - lastKey);
            lastKey = time;
            sinceKey = 0;
        }
        // The reset comes before this increment, so a keyframe counts itself: key, other, other,
        // key runs 1, 2, 3, 1 and leaves 3.
        facts.longestKeyframeRun = std::max(facts.longestKeyframeRun, ++sinceKey);
    }
    // The stretch after the last keyframe counts as a gap: one at 4 s in a file of 7 s gives 3.
    // Without this, a file with a single keyframe would report 0.
    if (lastKey >= 0)
        facts.longestKeyframeGap = std::max(facts.longestKeyframeGap, facts.duration - lastKey);
    facts.fileSize = QFileInfo(path).size();

    // Sizes are read from the decoded frames, so a change in mid-stream shows up as a second
    // entry.
    const QJsonObject frames = runProbe({ QStringLiteral("-select_streams"), QStringLiteral("v:0"),
        QStringLiteral("-show_entries"), QStringLiteral("frame=width,height"), path });
    for (const QJsonValue& value : frames.value(QStringLiteral("frames")).toArray()) {
        const QJsonObject frame = value.toObject();
        const QString size = QStringLiteral("%1x%2")
                                 .arg(frame.value(QStringLiteral("width")).toInt())
                                 .arg(frame.value(QStringLiteral("height")).toInt());
        if (!facts.frameSizes.contains(size))
            facts.frameSizes << size;
    }
    // As people check a file: frames closer than a frame's time (a regular source's stamps
    // jittering under load) come out as time running backwards, which counts. Pictures stamped on
    // arrival keep the file's own clock, which a grid of one frame's time does not fit.
    QStringList decodeCheck = { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path };
    if (timing == FrameTiming::asArrived)
        decodeCheck += { QStringLiteral("-enc_time_base"), QStringLiteral("-1") };
    decodeCheck += { QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-") };
    const QStringList warnings = { backwards.join(QLatin1Char('\n')),
        complaintsOf(QStringLiteral("ffprobe"), { QStringLiteral("-v"), QStringLiteral("warning"), path }),
        complaintsOf(QStringLiteral("ffmpeg"), decodeCheck),
        // GStreamer's own demuxer and decoder, quiet unless something is wrong.
        complaintsOf(QStringLiteral("gst-launch-1.0"),
            { QStringLiteral("-q"), QStringLiteral("filesrc"), QStringLiteral("location=\"%1\"").arg(path),
                QStringLiteral("!"), QStringLiteral("decodebin"), QStringLiteral("!"), QStringLiteral("fakesink") }) };
    // Quiet checks are skipped, which keeps the result empty when none had anything to say; line
    // breaks go only between texts.
    for (const QString& text : warnings)
        if (!text.isEmpty())
            facts.complaints += (facts.complaints.isEmpty() ? QString() : QStringLiteral("\n")) + text;
    return facts;
}

} // namespace pixmoth::test
