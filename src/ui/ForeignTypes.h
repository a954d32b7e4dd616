#pragma once

#include "capture/CaptureLayer.h"
#include "capture/CaptureManager.h"
#include "capture/PreviewAttachment.h"
#include "capture/PreviewSink.h"
#include "core/AppInfo.h"
#include "library/RecordingsLibrary.h"
#include "library/StudioLink.h"
#include "recording/RecordingEngine.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The QML names of the lower layers' types: those layers know nothing of QML, the window's
// module registers them here.

// An object the application makes and hands to the window, which uses it and never makes one.
#define PIXMOTH_QML_FROM_APPLICATION(TYPE, NAME)                                                                       \
    struct NAME##Foreign {                                                                                             \
        Q_GADGET                                                                                                       \
        QML_FOREIGN(TYPE)                                                                                              \
        QML_NAMED_ELEMENT(NAME)                                                                                        \
        QML_UNCREATABLE("Created by the application")                                                                  \
    };

namespace pixmoth::ui {

struct AppInfoForeign {
    Q_GADGET
    QML_FOREIGN(pixmoth::core::AppInfo)
    QML_NAMED_ELEMENT(AppInfo)
    QML_SINGLETON
};

PIXMOTH_QML_FROM_APPLICATION(pixmoth::capture::CaptureManager, CaptureManager)

// Views only pass the session on.
struct CaptureSessionForeign {
    Q_GADGET
    QML_FOREIGN(pixmoth::capture::CaptureSession)
    QML_NAMED_ELEMENT(CaptureSession)
    QML_UNCREATABLE("Owned by the capture manager")
};

struct PreviewAttachmentForeign {
    Q_GADGET
    QML_FOREIGN(pixmoth::capture::PreviewAttachment)
    QML_NAMED_ELEMENT(PreviewAttachment)
};

// Views only pass it from a picture item to an attachment.
struct PreviewSinkForeign {
    Q_GADGET
    QML_FOREIGN(pixmoth::capture::PreviewSink)
    QML_ANONYMOUS
};

PIXMOTH_QML_FROM_APPLICATION(pixmoth::recording::RecordingEngine, RecordingEngine)

PIXMOTH_QML_FROM_APPLICATION(pixmoth::library::RecordingsLibrary, RecordingsLibrary)

PIXMOTH_QML_FROM_APPLICATION(pixmoth::library::StudioLink, StudioLink)

} // namespace pixmoth::ui
