/*
 * Sorts errno values into the few kinds a user can act on, then words each kind so that it can end
 * a sentence: the fixed texts start in lower case and have no full stop.
 */
#include "capture/CaptureFailure.h"

#include <cerrno>

namespace pixmoth::capture {

CaptureFailureKind failureKindForErrno(int error)
{
    switch (error) {
    case EBUSY:
        return CaptureFailureKind::busy;
    case EACCES:
    case EPERM:
        return CaptureFailureKind::permission;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return CaptureFailureKind::gone;
    default:
        return CaptureFailureKind::other;
    }
}

QString captureFailureText(const CaptureFailure& failure)
{
    switch (failure.kind) {
    case CaptureFailureKind::busy:
        return QStringLiteral("the device is in use by another program");
    case CaptureFailureKind::permission:
        // An empty node reads as "the device"; with "/dev/video2" the text begins "you don't have
        // permission to use /dev/video2".
        return QStringLiteral("you don't have permission to use %1; add yourself to the video group")
            .arg(failure.node.isEmpty() ? QStringLiteral("the device") : failure.node);
    case CaptureFailureKind::gone:
        return QStringLiteral("the device was disconnected");
    case CaptureFailureKind::other:
        break;
    }
    return failure.detail.isEmpty() ? QStringLiteral("the device cannot be opened") : failure.detail;
}

} // namespace pixmoth::capture
