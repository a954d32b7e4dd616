#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace pixmoth::recording {

// "<device name> yyyy-MM-dd 'at' HH.mm.ss.mp4" in local time and the user's locale, with
// slashes, colons and backslashes of the name turned into "-"; "Screen" without a device.
QString recordingFileName(const std::optional<QString>& deviceName, const QDateTime& now);

} // namespace pixmoth::recording
