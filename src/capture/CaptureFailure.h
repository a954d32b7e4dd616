#pragma once

#include <QString>

namespace pixmoth::capture {

// Why a device refused to deliver frames, as far as the user can act on it.
enum class CaptureFailureKind { busy, permission, gone, other };

struct CaptureFailure {
    CaptureFailureKind kind = CaptureFailureKind::other;
    // The device node ("/dev/video2"), when there is one.
    QString node;
    // The framework's own description, used for `other`.
    QString detail;
};

// The failure an errno value from opening or using a device stands for.
CaptureFailureKind failureKindForErrno(int error);

// What the user reads after "Couldn't start mirroring: ".
QString captureFailureText(const CaptureFailure& failure);

} // namespace pixmoth::capture
