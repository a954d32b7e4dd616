#pragma once

#include "capture/PreviewFrame.h"

#include <QObject>

namespace pixmoth::capture {

// Where a preview's frames are handed: present() passes each frame on at once, on the calling
// thread (a session's streaming thread, or the main thread for a view's sink), to whatever is
// connected. It keeps no frame, so it holds no capture buffer. Owned on the main thread.
class PreviewSink : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void present(const pixmoth::capture::PreviewFrame& frame) { Q_EMIT framePresented(frame); }

Q_SIGNALS:
    void framePresented(const pixmoth::capture::PreviewFrame& frame);
};

} // namespace pixmoth::capture
