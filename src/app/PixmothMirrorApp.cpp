#include "app/PixmothMirrorApp.h"

#include "capture/CaptureManager.h"
#include "library/RecordingsLibrary.h"
#include "library/StudioLink.h"
#include "recording/RecordingEngine.h"
#include "server/MirrorServer.h"

namespace pixmoth {

PixmothMirrorApp::PixmothMirrorApp(std::shared_ptr<capture::CaptureLayer> captureLayer, quint16 port)
{
    m_capture = std::make_unique<CaptureManager>(std::move(captureLayer));
    m_recorder = std::make_unique<RecordingEngine>();
    m_library = std::make_unique<RecordingsLibrary>();
    m_studio = std::make_unique<StudioLink>();
    m_recorder->setCaptureManager(m_capture.get());
    m_server = std::make_unique<MirrorServer>(m_capture.get(), m_recorder.get(), m_library.get(), m_studio.get(), port);
    m_server->start();
}

PixmothMirrorApp::~PixmothMirrorApp() = default;

} // namespace pixmoth
