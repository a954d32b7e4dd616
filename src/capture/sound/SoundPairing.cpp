/*
 * Finds the sound source on the same hardware as a video device by reducing both sides' paths to a
 * common text and comparing them. Bus paths are reduced to a USB port and sysfs paths to a USB
 * device directory.
 */
#include "capture/sound/SoundPairing.h"

#include <QRegularExpression>
#include <QStringList>

namespace pixmoth::capture::sound {

namespace {

QString withoutSysPrefix(QString path)
{
    path = path.trimmed();
    // Removes four characters, not five, to keep the slash: "/sys/devices" becomes "/devices".
    if (path.startsWith(QLatin1String("/sys/")))
        path.remove(0, 4);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString usbPortOf(const QString& busPath)
{
    QString path = busPath.trimmed();
    // udev's newer spelling names the USB revision ("-usbv3-"); the port is the same.
    static const QRegularExpression revision(QStringLiteral("-usbv\\d+-"));
    path.replace(revision, QStringLiteral("-usb-"));
    const qsizetype usb = path.lastIndexOf(QLatin1String("-usb-"));
    if (usb < 0)
        return path;
    // Only the USB tail carries an interface; "pci-0000:00:1f.3" ends in a PCI function.
    static const QRegularExpression interface(QStringLiteral(":\\d+\\.\\d+$"));
    // The search starts behind "-usb-". For "pci-0000:00:14.0-usbv2-0:2:1.0" it finds ":1.0",
    // leaving "pci-0000:00:14.0-usb-0:2".
    const QRegularExpressionMatch match = interface.match(path, usb + 5);
    if (match.hasMatch())
        path.truncate(match.capturedStart());
    return path;
}

QString usbDeviceOf(const QString& sysfsPath)
{
    static const QRegularExpression device(QStringLiteral("^\\d+-\\d+(\\.\\d+)*$"));
    const QStringList parts = withoutSysPrefix(sysfsPath).split(QLatin1Char('/'));
    // Searched from the end, so a device behind a hub gives "1-2.3" and not the hub's "1-2". An
    // interface such as "1-2.3:1.0" does not match because of its colon.
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        if (device.match(parts[i]).hasMatch())
            return parts.mid(0, i + 1).join(QLatin1Char('/'));
    }
    return {};
}

bool isCameraName(const QString& videoName)
{
    const QString name = videoName.toLower();
    return name.contains(QLatin1String("webcam")) || name.contains(QLatin1String("camera"));
}

bool isMonitorSource(const SoundSourceFacts& source)
{
    return source.deviceClass.trimmed().compare(QLatin1String("monitor"), Qt::CaseInsensitive) == 0
        || source.id.endsWith(QLatin1String(".monitor"));
}

std::optional<std::size_t> pairedSoundSource(
    const VideoDeviceFacts& video, const std::vector<SoundSourceFacts>& sources)
{
    if (isCameraName(video.name))
        return std::nullopt;
    const QString port = usbPortOf(video.busPath);
    // An unknown path must not be compared, or it would match the first source that has no path
    // either.
    if (!port.isEmpty()) {
        // The ports of the whole list are tried before sysfs, so a later source on the same port
        // wins over an earlier one that matches by sysfs alone.
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (!isMonitorSource(sources[i]) && usbPortOf(sources[i].busPath) == port)
                return i;
    }
    const QString device = usbDeviceOf(video.sysfsPath);
    if (!device.isEmpty()) {
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (!isMonitorSource(sources[i]) && usbDeviceOf(sources[i].sysfsPath) == device)
                return i;
    }
    return std::nullopt;
}

} // namespace pixmoth::capture::sound
