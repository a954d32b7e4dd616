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
namespace pixmoth::ui {

struct AppInfoForeign {
    Q_GADGET
    QML_FOREIGN(pixmoth::core::AppInfo)
    QML_NAMED_ELEMENT(AppInfo)
    QML_SINGLETON
};

struct CaptureManagerForeign {
    Q_GADGET
    QML_FOREIGN(pixmoth::capture::CaptureManager)
    QML_NAMED_ELEMENT(CaptureManager)
    QML_UNCREATABLE("Created by the application")
};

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

struct RecordingEngineForeign {
    Q_GADGET
    QML_FOREIGN(pixmoth::recording::RecordingEngine)
    QML_NAMED_ELEMENT(RecordingEngine)
    QML_UNCREATABLE("Created by the application")
};

struct RecordingsLibraryForeign {
    Q_GADGET
    QML_FOREIGN(pixmoth::library::RecordingsLibrary)
    QML_NAMED_ELEMENT(RecordingsLibrary)
    QML_UNCREATABLE("Created by the application")
};

struct StudioLinkForeign {
    Q_GADGET
    QML_FOREIGN(pixmoth::library::StudioLink)
    QML_NAMED_ELEMENT(StudioLink)
    QML_UNCREATABLE("Created by the application")
};

} // namespace pixmoth::ui
