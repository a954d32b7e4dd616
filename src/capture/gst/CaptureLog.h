#pragma once

#include <QString>

namespace pixmoth::capture::gst {

// Prints one "[CaptureManager] " line to standard output; line breaks in `text` become blanks.
// Any thread.
void printCaptureLine(const QString& text);

} // namespace pixmoth::capture::gst
