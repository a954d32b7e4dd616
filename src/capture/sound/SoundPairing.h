#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace pixmoth::capture::sound {

// What the system says about a video device, for finding the sound of the same physical device.
struct VideoDeviceFacts {
    QString name;
    // udev's ID_PATH of the video node ("pci-0000:00:14.0-usb-0:2:1.0").
    QString busPath;
    // The node's device in sysfs ("/sys/devices/.../usb1/1-2/1-2:1.0").
    QString sysfsPath;
};

// What the sound server says about one of its sources.
struct SoundSourceFacts {
    // How the sound server names it, to open it.
    QString id;
    // What the user sees.
    QString name;
    // "device.class": "sound", "monitor", ...
    QString deviceClass;
    // "device.bus-path" (PipeWire) or "device.bus_path" (PulseAudio).
    QString busPath;
    // "sysfs.path", with or without the leading "/sys".
    QString sysfsPath;
};

// The USB port a bus path names, without its trailing ":<config>.<interface>", so that a video
// interface and a sound interface of one device give the same text; empty stays empty.
QString usbPortOf(const QString& busPath);

// The USB device a sysfs path lies under ("/devices/.../usb1/1-2"), empty when it is not on USB.
QString usbDeviceOf(const QString& sysfsPath);

// A webcam is not a phone: its microphone is never its screen's sound.
bool isCameraName(const QString& videoName);

// A monitor source records what the computer plays, never a device's own sound.
bool isMonitorSource(const SoundSourceFacts& source);

// The source that belongs to the same physical device as the video device: the same USB port,
// else the same USB device in sysfs. The first such source in the given order wins.
std::optional<std::size_t> pairedSoundSource(
    const VideoDeviceFacts& video, const std::vector<SoundSourceFacts>& sources);

} // namespace pixmoth::capture::sound
