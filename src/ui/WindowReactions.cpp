/*
 * Holds guarded pointers to the capture manager, the recorder and the library, and turns their
 * signals into calls on one another: a device change starts or stops mirroring, a folder change or
 * finished file refreshes the library. The model setters may run in any order; each ends in
 * appearIfDue(), which does the start-up work once the last piece is there. The handlers compare
 * with the last value seen, which setCapture() and setRecorder() store before connecting, so
 * values already present at that time cause no reaction.
 */
#include "ui/WindowReactions.h"

#include "capture/CaptureManager.h"
#include "library/RecordingsLibrary.h"
#include "recording/RecordingEngine.h"
#include "ui/SavedToastFlow.h"

namespace pixmoth::ui {

WindowReactions::WindowReactions(QObject* parent)
    : WindowReactions(core::mainThreadScheduler(), parent)
{
}

WindowReactions::WindowReactions(std::shared_ptr<core::JobScheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_toast(std::make_unique<SavedToastFlow>(std::move(scheduler)))
{
    // Visibility depends on the URL as well as on capture running, so one URL change has to notify
    // both properties.
    connect(m_toast.get(), &SavedToastFlow::urlChanged, this, [this] {
        Q_EMIT savedToastChanged();
        Q_EMIT toastVisibleChanged();
    });
}

// Defined here because the header only forward-declares SavedToastFlow, and unique_ptr needs the
// full type to delete it.
WindowReactions::~WindowReactions() = default;

void WindowReactions::setCapture(capture::CaptureManager* capture)
{
    if (m_capture == capture)
        return;
    // The old manager's connections go first, or its signals would still reach handlers that read
    // from the new m_capture.
    disconnect(m_captureSelection);
    disconnect(m_captureRunning);
    m_capture = capture;
    m_selectedDevice = capture ? capture->selectedDevice() : nullptr;
    if (capture) {
        m_captureSelection
            = connect(capture, &capture::CaptureManager::selectedDeviceChanged, this, &WindowReactions::selectedDeviceChanged);
        m_captureRunning
            = connect(capture, &capture::CaptureManager::isRunningChanged, this, &WindowReactions::toastVisibleChanged);
    }
    Q_EMIT modelsChanged();
    Q_EMIT toastVisibleChanged();
    appearIfDue();
}

void WindowReactions::setRecorder(recording::RecordingEngine* recorder)
{
    if (m_recorder == recorder)
        return;
    disconnect(m_recorderFolder);
    disconnect(m_recorderFinished);
    m_recorder = recorder;
    m_saveDirectory = recorder ? recorder->saveDirectory() : QUrl();
    // A file finished before the recorder was attached counts as seen, so it raises no toast.
    m_lastFinishedURL = recorder ? recorder->lastFinishedURL() : QUrl();
    if (recorder) {
        m_recorderFolder
            = connect(recorder, &recording::RecordingEngine::saveDirectoryChanged, this, &WindowReactions::saveDirectoryChanged);
        m_recorderFinished = connect(
            recorder, &recording::RecordingEngine::lastFinishedURLChanged, this, &WindowReactions::lastFinishedURLChanged);
    }
    Q_EMIT modelsChanged();
    appearIfDue();
}

void WindowReactions::setLibrary(library::RecordingsLibrary* library)
{
    if (m_library == library)
        return;
    m_library = library;
    Q_EMIT modelsChanged();
    appearIfDue();
}

void WindowReactions::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    // Only the change to true arms the start-up work; it then stays pending until all models are
    // set.
    if (shown)
        m_appearDue = true;
    Q_EMIT shownChanged();
    appearIfDue();
}

QUrl WindowReactions::savedToast() const
{
    return m_toast->url();
}

bool WindowReactions::isToastVisible() const
{
    return !m_toast->url().isEmpty() && m_capture && m_capture->isRunning();
}

void WindowReactions::appearIfDue()
{
    // QML sets the models and the shown flag in no fixed order; act once all are there.
    if (!m_appearDue || !m_capture || !m_recorder || !m_library)
        return;
    // Cleared before acting, so replacing a model later does not repeat this work until the window
    // is shown anew.
    m_appearDue = false;

    const auto device = m_capture->selectedDevice();
    const auto* session = m_capture->session();
    // A session that is already running is left as it is.
    if (device && !(session && session->isRunning()))
        m_capture->startMirroring(device);
    m_library->refresh(m_recorder->saveDirectory());
}

void WindowReactions::selectedDeviceChanged()
{
    const auto device = m_capture->selectedDevice();
    if (device == m_selectedDevice)
        return;
    m_selectedDevice = device;
    if (device)
        m_capture->startMirroring(device);
    else
        m_capture->stopMirroring();
}

void WindowReactions::saveDirectoryChanged()
{
    const QUrl folder = m_recorder->saveDirectory();
    if (folder == m_saveDirectory)
        return;
    m_saveDirectory = folder;
    if (m_library)
        m_library->refresh(folder);
}

void WindowReactions::lastFinishedURLChanged()
{
    const QUrl url = m_recorder->lastFinishedURL();
    if (url == m_lastFinishedURL)
        return;
    m_lastFinishedURL = url;
    if (m_library)
        m_library->refresh(m_recorder->saveDirectory());
    m_toast->show(url);
}

} // namespace pixmoth::ui
