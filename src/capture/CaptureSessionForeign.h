#pragma once

#include "capture/CaptureLayer.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace pixmoth::capture {

// Lets QML name the session's type; views only pass it on.
struct CaptureSessionForeign {
    Q_GADGET
    QML_FOREIGN(pixmoth::capture::CaptureSession)
    QML_NAMED_ELEMENT(CaptureSession)
    QML_UNCREATABLE("Owned by the capture manager")
};

} // namespace pixmoth::capture
