#include "app/PixmothMirrorApp.h"

#include "library/RecordingsLibrary.h"
#include "library/StudioLink.h"
#include "server/MirrorServer.h"

namespace pixmoth {

PixmothMirrorApp::PixmothMirrorApp()
{
    m_library = std::make_unique<RecordingsLibrary>();
    m_studio = std::make_unique<StudioLink>();
    m_server = std::make_unique<MirrorServer>(nullptr, nullptr, m_library.get(), m_studio.get());
    m_server->start();
}

PixmothMirrorApp::~PixmothMirrorApp() = default;

}  // namespace pixmoth
