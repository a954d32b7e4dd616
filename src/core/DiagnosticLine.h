#pragma once

#include <QString>
#include <cstdio>

namespace pixmoth::core {

// Prints one tagged diagnostic line ("[CMIO] ...") to standard output and flushes it, so
// lines from different threads never interleave mid-line and reach a pipe at once.
inline void printDiagnostic(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace pixmoth::core
