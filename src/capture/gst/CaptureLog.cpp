/*
 * Flattens a message to one prefixed diagnostic line, replacing character by character, so "\r\n"
 * becomes two blanks.
 */
#include "capture/gst/CaptureLog.h"

#include "core/DiagnosticLine.h"

namespace pixmoth::capture::gst {

void printCaptureLine(const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    core::printDiagnostic(QStringLiteral("[CaptureManager] ") + line);
}

} // namespace pixmoth::capture::gst
