#pragma once

#include <QUrl>

namespace pixmoth::ui {

// What the views ask of the desktop: open a file or address, show a file in the file manager.
class DesktopBackend {
public:
    virtual ~DesktopBackend() = default;
    virtual void open(const QUrl& url) = 0;
    virtual void reveal(const QUrl& fileURL) = 0;
};

} // namespace pixmoth::ui
