#include "app/PixmothMirrorApp.h"

#include "app/ResourceLimits.h"
#include "capture/CaptureManager.h"
#include "http/MirrorServer.h"
#include "library/GstMediaDetailsLoader.h"
#include "library/RecordingsLibrary.h"
#include "library/StudioLink.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingEnvironment.h"

namespace pixmoth::app {

namespace {

constexpr std::chrono::milliseconds releaseDelay{ 4000 };

} // namespace

PixmothMirrorApp::PixmothMirrorApp(
    std::shared_ptr<capture::CaptureLayer> captureLayer, quint16 port, std::shared_ptr<core::JobScheduler> scheduler)
{
    m_capture = std::make_unique<capture::CaptureManager>(std::move(captureLayer), scheduler);
    m_recorder = std::make_unique<recording::RecordingEngine>(recording::RecordingEnvironment::standard(scheduler));
    m_library
        = std::make_unique<library::RecordingsLibrary>(std::make_shared<library::GstMediaDetailsLoader>(), scheduler);
    m_studio = std::make_unique<library::StudioLink>(core::systemClock(), scheduler);
    m_recorder->setCaptureManager(m_capture.get());
    // A recording leaves the encoder's and the new file's thumbnail memory freed in the arenas of
    // threads that are gone; hand it back once the file's details have loaded.
    QObject::connect(m_recorder.get(), &recording::RecordingEngine::lastFinishedURLChanged, m_recorder.get(),
        [scheduler, recorder = m_recorder.get()] {
            scheduler->schedule(releaseDelay, recorder, [] { releaseFreedMemory(); });
        });
    // The file being written is no recording yet: it is listed once it is complete.
    QObject::connect(m_recorder.get(), &recording::RecordingEngine::unfinishedURLChanged, m_library.get(),
        [library = m_library.get(), recorder = m_recorder.get()] {
            library->setUnfinishedFile(recorder->unfinishedURL());
        });
    m_server = std::make_unique<http::MirrorServer>(
        m_capture.get(), m_recorder.get(), m_library.get(), m_studio.get(), port);
    m_server->start();
}

PixmothMirrorApp::~PixmothMirrorApp() = default;

} // namespace pixmoth::app
