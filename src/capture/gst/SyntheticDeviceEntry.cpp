/*
 * Turns a text of entries like "Tablet=800x600@30", split at a given separator, into device
 * descriptions with a stable ID. Blank entries are skipped, and an entry that does not parse or
 * repeats a name goes into the malformed list without stopping the rest.
 */
#include "capture/gst/SyntheticDeviceSpec.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <optional>
#include <set>

namespace pixmoth::capture::gst {

namespace {

// Large enough for any tablet screen, small enough that a frame stays allocatable.
constexpr int maxDimension = 8192;
constexpr int maxFramesPerSecond = 240;

std::optional<SyntheticDeviceSpec> parseEntry(const QString& entry)
{
    // The last equals sign separates the name from the format, so a name may contain one itself:
    // "a=b=800x600@30" is named "a=b".
    const qsizetype equals = entry.lastIndexOf(QLatin1Char('='));
    if (equals <= 0)
        return std::nullopt;
    static const QRegularExpression format(
        QStringLiteral("^\\s*(\\d{1,5})\\s*[xX]\\s*(\\d{1,5})\\s*@\\s*(\\d{1,3})\\s*$"));
    const QRegularExpressionMatch match = format.match(entry.mid(equals + 1));
    if (!match.hasMatch())
        return std::nullopt;
    SyntheticDeviceSpec spec;
    spec.name = entry.left(equals).trimmed();
    // The pattern allows at most five digits, so toInt cannot overflow before the range check
    // below.
    spec.width = match.captured(1).toInt();
    spec.height = match.captured(2).toInt();
    spec.framesPerSecond = match.captured(3).toInt();
    if (spec.name.isEmpty() || spec.width < 2 || spec.height < 2 || spec.width > maxDimension
        || spec.height > maxDimension || spec.framesPerSecond < 1 || spec.framesPerSecond > maxFramesPerSecond)
        return std::nullopt;
    return spec;
}

} // namespace

QString SyntheticDeviceSpec::uniqueID() const
{
    // The ID depends on the name alone and thus survives a change of size or rate. It keeps 16 hex
    // digits, 64 bits of the hash.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("synthetic:") + QString::fromLatin1(digest.left(16));
}

SyntheticDeviceSpecs parseSyntheticDeviceSpecs(const QString& text, QChar separator)
{
    SyntheticDeviceSpecs result;
    std::set<QString> names;
    for (const QString& raw : text.split(separator)) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        std::optional<SyntheticDeviceSpec> spec = parseEntry(entry);
        // Equal names would give equal IDs, so the first entry wins. A malformed entry does not
        // reserve its name.
        if (!spec || !names.insert(spec->name).second) {
            result.malformed.append(entry);
            continue;
        }
        result.devices.push_back(std::move(*spec));
    }
    return result;
}

} // namespace pixmoth::capture::gst
