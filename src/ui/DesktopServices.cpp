/*
 * Passes open and reveal calls to the current backend, which is the system's own until setBackend
 * replaces it.
 */
#include "ui/DesktopServices.h"

#include "ui/SystemDesktopBackend.h"

namespace pixmoth::ui {

DesktopServices::DesktopServices(QObject* parent)
    : QObject(parent)
    , m_backend(std::make_shared<SystemDesktopBackend>())
{
}

void DesktopServices::open(const QUrl& url)
{
    m_backend->open(url);
}

void DesktopServices::reveal(const QUrl& fileURL)
{
    m_backend->reveal(fileURL);
}

} // namespace pixmoth::ui
