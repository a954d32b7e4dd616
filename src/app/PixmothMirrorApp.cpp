#include "app/PixmothMirrorApp.h"

#include "library/RecordingsLibrary.h"
#include "library/StudioLink.h"

namespace pixmoth {

PixmothMirrorApp::PixmothMirrorApp()
{
    m_library = std::make_unique<RecordingsLibrary>();
    m_studio = std::make_unique<StudioLink>();
}

PixmothMirrorApp::~PixmothMirrorApp() = default;

}  // namespace pixmoth
