#include "app/PixmothMirrorApp.h"

#include "library/StudioLink.h"

namespace pixmoth {

PixmothMirrorApp::PixmothMirrorApp()
{
    m_studio = std::make_unique<StudioLink>();
}

PixmothMirrorApp::~PixmothMirrorApp() = default;

}  // namespace pixmoth
