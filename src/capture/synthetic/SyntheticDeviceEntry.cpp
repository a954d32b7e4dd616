/*
 * Reads a list of device entries such as "Phone=1080x1920@60+sound" into descriptions and collects
 * what it cannot use. parseSyntheticDeviceEntries() splits and trims the text, parseEntry() checks
 * one entry as a whole, and an entry that fails is reported without stopping the rest. Names must
 * be unique within the list because uniqueID() is derived from the name alone.
 */
#include "capture/synthetic/SyntheticDeviceEntry.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <optional>
#include <set>

namespace pixmoth::capture::synthetic {

namespace {

// Large enough for any tablet screen, small enough that a frame stays allocatable.
constexpr int maxDimension = 8192;
constexpr int maxFramesPerSecond = 240;

std::optional<SyntheticDeviceEntry> parseEntry(const QString& entry)
{
    // The last equals sign divides the entry, so a name may contain one: "a=b=640x480@30" is named
    // "a=b".
    const qsizetype equals = entry.lastIndexOf(QLatin1Char('='));
    if (equals <= 0)
        return std::nullopt;
    // The digit limits keep toInt() from overflowing; the real ranges are checked further down,
    // since 0 and 99999 still match here.
    static const QRegularExpression format(
        QStringLiteral("^\\s*(\\d{1,5})\\s*[xX]\\s*(\\d{1,5})\\s*@\\s*(\\d{1,3})\\s*((?:\\+\\s*[A-Za-z]+\\s*)*)$"));
    const QRegularExpressionMatch match = format.match(entry.mid(equals + 1));
    if (!match.hasMatch())
        return std::nullopt;
    SyntheticDeviceEntry device;
    device.name = entry.left(equals).trimmed();
    device.width = match.captured(1).toInt();
    device.height = match.captured(2).toInt();
    device.framesPerSecond = match.captured(3).toInt();
    for (const QString& raw : match.captured(4).split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        const QString option = raw.trimmed();
        // Options may come in any order but are case-sensitive: "+Sound" matches the pattern, yet
        // rejects the whole entry here.
        if (option == QLatin1String("stamp"))
            device.stamped = true;
        else if (option == QLatin1String("sound"))
            device.sound = true;
        else
            return std::nullopt;
    }
    if (device.name.isEmpty() || device.width < 2 || device.height < 2 || device.width > maxDimension
        || device.height > maxDimension || device.framesPerSecond < 1 || device.framesPerSecond > maxFramesPerSecond)
        return std::nullopt;
    return device;
}

} // namespace

QString SyntheticDeviceEntry::uniqueID() const
{
    // Size, rate and options stay out of the hash, so a device keeps its ID when they change. 16
    // hex digits are the first 64 bits of the digest.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("synthetic:") + QString::fromLatin1(digest.left(16));
}

SyntheticDeviceEntries parseSyntheticDeviceEntries(const QString& text, QChar separator)
{
    SyntheticDeviceEntries result;
    std::set<QString> names;
    for (const QString& raw : text.split(separator)) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        std::optional<SyntheticDeviceEntry> device = parseEntry(entry);
        // The first entry of a name wins and later ones count as malformed. An entry that does not
        // parse never reaches insert(), so it does not take up a name.
        if (!device || !names.insert(device->name).second) {
            result.malformed.append(entry);
            continue;
        }
        result.devices.push_back(std::move(*device));
    }
    return result;
}

} // namespace pixmoth::capture::synthetic
