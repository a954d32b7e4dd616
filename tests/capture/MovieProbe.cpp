#include "MovieProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace pixmoth::test {

namespace {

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

} // namespace

MovieFacts probeMovie(const QString& path)
{
    MovieFacts facts;
    const QJsonObject info = runProbe({ QStringLiteral("-count_frames"), QStringLiteral("-show_streams"),
        QStringLiteral("-show_format"), QStringLiteral("-select_streams"), QStringLiteral("v:0"), path });
    const QJsonArray streams = info.value(QStringLiteral("streams")).toArray();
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
    facts.startTime = stream.value(QStringLiteral("start_time")).toString(QStringLiteral("-1")).toDouble();
    facts.duration = format.value(QStringLiteral("duration")).toString().toDouble();
    facts.frames = stream.value(QStringLiteral("nb_read_frames")).toString().toInt();

    const QJsonObject packets = runProbe({ QStringLiteral("-select_streams"), QStringLiteral("v:0"),
        QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time,flags"), path });
    double lastKey = -1;
    bool first = true;
    for (const QJsonValue& value : packets.value(QStringLiteral("packets")).toArray()) {
        const QJsonObject packet = value.toObject();
        const bool key = packet.value(QStringLiteral("flags")).toString().startsWith(QLatin1Char('K'));
        const double time = packet.value(QStringLiteral("pts_time")).toString().toDouble();
        if (first)
            facts.firstFrameIsKey = key;
        first = false;
        if (key) {
            if (lastKey >= 0)
                facts.longestKeyframeGap = std::max(facts.longestKeyframeGap, time - lastKey);
            lastKey = time;
        }
    }
    if (lastKey >= 0)
        facts.longestKeyframeGap = std::max(facts.longestKeyframeGap, facts.duration - lastKey);
    return facts;
}

} // namespace pixmoth::test
