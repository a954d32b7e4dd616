#pragma once

#include <QtGlobal>

namespace pixmoth::test {

// A memory figure of a process's /proc status in KiB: "VmRSS" (resident now), "VmHWM" (its
// peak so far), ...; -1 when the process is gone or has no such line.
qint64 processStatusKiB(qint64 pid, const char* field);

} // namespace pixmoth::test
