#pragma once

#include "capture/CaptureLayer.h"
#include "core/JobScheduler.h"
#include "http/ServicePort.h"

#include <QObject>
#include <memory>

namespace pixmoth {
namespace capture {
class CaptureManager;
}
namespace http {
class MirrorServer;
}
namespace recording {
class RecordingEngine;
}
namespace library {
class RecordingsLibrary;
class StudioLink;
} // namespace library
} // namespace pixmoth

namespace pixmoth::app {

// The application record: creates the long-lived objects in their order, links them and
// starts the local service. Owns them for the life of the process.
class PixmothMirrorApp {
public:
    // `captureLayer` is the platform the capture manager runs on; `scheduler` runs every delayed
    // job of the objects made here.
    explicit PixmothMirrorApp(std::shared_ptr<capture::CaptureLayer> captureLayer, quint16 port = http::servicePort,
        std::shared_ptr<core::JobScheduler> scheduler = core::mainThreadScheduler());
    ~PixmothMirrorApp();

    capture::CaptureManager* capture() const { return m_capture.get(); }
    recording::RecordingEngine* recorder() const { return m_recorder.get(); }
    library::RecordingsLibrary* library() const { return m_library.get(); }
    library::StudioLink* studio() const { return m_studio.get(); }
    http::MirrorServer* server() const { return m_server.get(); }

private:
    // Declared in creation order; the service goes first at teardown.
    std::unique_ptr<capture::CaptureManager> m_capture;
    std::unique_ptr<recording::RecordingEngine> m_recorder;
    std::unique_ptr<library::RecordingsLibrary> m_library;
    std::unique_ptr<library::StudioLink> m_studio;
    std::unique_ptr<http::MirrorServer> m_server;
};

} // namespace pixmoth::app
