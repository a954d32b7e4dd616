/*
 * Turns the adb server's long device list into entries, and derives from an entry whether its
 * phone is ready, waiting for its user or neither, and what to call it. Each line that is not
 * blank becomes either an entry or an odd line, so the caller can report what did not parse.
 */
#include "capture/android/AdbDeviceList.h"

#include <QRegularExpression>

namespace pixmoth::capture::android {

namespace {

// The fields that follow the state. Everything between the serial and the first field is the
// state, which may have several words ("no permissions (…); see […]").
bool isFieldToken(const QString& token)
{
    return token.startsWith(QLatin1String("usb:")) || token.startsWith(QLatin1String("product:"))
        || token.startsWith(QLatin1String("model:")) || token.startsWith(QLatin1String("device:"))
        || token.startsWith(QLatin1String("transport_id:"));
}

} // namespace

AdbDeviceListParse parseAdbDeviceList(const QByteArray& payload)
{
    AdbDeviceListParse parse;
    const QString text = QString::fromUtf8(payload);
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        const QStringList tokens = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // A field in second place means that the state is missing: "X usb:1-1" is odd, while "X
        // device" is a full entry.
        if (tokens.size() < 2 || isFieldToken(tokens[0]) || isFieldToken(tokens[1])) {
            parse.oddLines << line;
            continue;
        }
        AdbDeviceEntry entry;
        entry.serial = tokens[0];
        qsizetype index = 1;
        QStringList state;
        // "X no permissions usb:1-1" collects "no" and "permissions" and stops at "usb:1-1", which
        // the next loop takes as the first field.
        while (index < tokens.size() && !isFieldToken(tokens[index]))
            state << tokens[index++];
        entry.state = state.join(QLatin1Char(' '));
        for (; index < tokens.size(); ++index) {
            const QString& token = tokens[index];
            // Split at the first colon: "model:Pixel_7" gives "model" and "Pixel_7".
            // "transport_id:3" matches no key below and is dropped.
            const qsizetype colon = token.indexOf(QLatin1Char(':'));
            const QString key = token.left(colon);
            const QString value = token.mid(colon + 1);
            if (key == QLatin1String("product"))
                entry.product = value;
            else if (key == QLatin1String("model"))
                entry.model = value;
            else if (key == QLatin1String("device"))
                entry.device = value;
        }
        parse.entries.push_back(std::move(entry));
    }
    return parse;
}

bool isMirrorable(const AdbDeviceEntry& entry)
{
    return entry.state == QLatin1String("device");
}

bool awaitsPermission(const AdbDeviceEntry& entry)
{
    // Whole states are compared, so "no permissions (…)" is neither mirrorable nor waiting.
    return entry.state == QLatin1String("unauthorized") || entry.state == QLatin1String("offline")
        || entry.state == QLatin1String("authorizing") || entry.state == QLatin1String("connecting");
}

QString phoneName(const AdbDeviceEntry& entry)
{
    // replace() works in place, so it is given a copy and the entry keeps its model as listed.
    return QString(entry.model).replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
}

QString phoneUniqueID(const QString& serial)
{
    return QStringLiteral("adb:") + serial;
}

QString permissionStatus(const QString& name)
{
    return QStringLiteral("Unlock %1 and allow USB debugging").arg(name.isEmpty() ? QStringLiteral("the phone") : name);
}

} // namespace pixmoth::capture::android
