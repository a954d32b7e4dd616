#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace pixmoth::capture::synthetic {

// One synthetic device: "NAME=WIDTHxHEIGHT@FPS", the name being everything before the last '=',
// optionally followed by options, each "+OPTION" ("+stamp", "+sound").
struct SyntheticDeviceEntry {
    QString name;
    int width = 0;
    int height = 0;
    int framesPerSecond = 0;
    // "+stamp": every frame carries the time it was made (FrameStamp).
    bool stamped = false;
    // "+sound": the device has a sound source of its own that beeps with a white flash each second.
    bool sound = false;

    // Stable across runs and edits of the size; derived from the name alone.
    QString uniqueID() const;
    bool operator==(const SyntheticDeviceEntry&) const = default;
};

struct SyntheticDeviceEntries {
    std::vector<SyntheticDeviceEntry> devices;
    // Entries that were skipped, as written (trimmed).
    QStringList malformed;
};

// Parses entries separated by `separator`; blank entries are ignored, malformed ones and repeated
// names are reported in `malformed`.
SyntheticDeviceEntries parseSyntheticDeviceEntries(const QString& text, QChar separator);

} // namespace pixmoth::capture::synthetic
