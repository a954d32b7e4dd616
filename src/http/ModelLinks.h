#pragma once

#include <QPointer>

namespace pixmoth {
namespace capture {
class CaptureManager;
}
namespace recording {
class RecordingEngine;
}
namespace library {
class RecordingsLibrary;
class StudioLink;
}
} // namespace pixmoth

namespace pixmoth::http {

// The service's weak links to the model objects; read on the main thread only.
struct ModelLinks {
    QPointer<capture::CaptureManager> capture;
    QPointer<recording::RecordingEngine> recorder;
    QPointer<library::RecordingsLibrary> library;
    QPointer<library::StudioLink> studio;
};

} // namespace pixmoth::http
