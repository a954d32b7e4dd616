#pragma once

#include "capture/CaptureLayer.h"
#include "capture/CaptureManager.h"
#include "core/JobScheduler.h"
#include "library/RecordingsLibrary.h"
#include "recording/RecordingEngine.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace pixmoth::ui {

class SavedToastFlow;

// How the window reacts to its models: it mirrors the selected device, keeps the library in
// step with the save folder and announces each saved recording with the toast.
class WindowReactions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pixmoth::capture::CaptureManager* capture READ capture WRITE setCapture NOTIFY modelsChanged)
    Q_PROPERTY(pixmoth::recording::RecordingEngine* recorder READ recorder WRITE setRecorder NOTIFY modelsChanged)
    Q_PROPERTY(pixmoth::library::RecordingsLibrary* library READ library WRITE setLibrary NOTIFY modelsChanged)
    // True while the window is on screen; each time it turns true counts as the window being shown.
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)
    // The file the saved toast announces; empty while there is none.
    Q_PROPERTY(QUrl savedToast READ savedToast NOTIFY savedToastChanged)
    // The toast is drawn only on the live stage; stopping mirroring hides it without dropping it.
    Q_PROPERTY(bool toastVisible READ isToastVisible NOTIFY toastVisibleChanged)

public:
    explicit WindowReactions(QObject* parent = nullptr);
    explicit WindowReactions(std::shared_ptr<core::JobScheduler> scheduler, QObject* parent = nullptr);
    ~WindowReactions() override;

    capture::CaptureManager* capture() const { return m_capture; }
    recording::RecordingEngine* recorder() const { return m_recorder; }
    library::RecordingsLibrary* library() const { return m_library; }
    void setCapture(capture::CaptureManager* capture);
    void setRecorder(recording::RecordingEngine* recorder);
    void setLibrary(library::RecordingsLibrary* library);

    bool isShown() const { return m_shown; }
    void setShown(bool shown);

    QUrl savedToast() const;
    bool isToastVisible() const;

Q_SIGNALS:
    void modelsChanged();
    void shownChanged();
    void savedToastChanged();
    void toastVisibleChanged();

private:
    void appearIfDue();
    void selectedDeviceChanged();
    void saveDirectoryChanged();
    void lastFinishedURLChanged();

    QPointer<capture::CaptureManager> m_capture;
    QPointer<recording::RecordingEngine> m_recorder;
    QPointer<library::RecordingsLibrary> m_library;
    std::unique_ptr<SavedToastFlow> m_toast;
    QMetaObject::Connection m_captureSelection;
    QMetaObject::Connection m_captureRunning;
    QMetaObject::Connection m_recorderFolder;
    QMetaObject::Connection m_recorderFinished;
    // Last values seen, so that only real changes count, as for any change observer.
    capture::CaptureDevicePtr m_selectedDevice;
    QUrl m_saveDirectory;
    QUrl m_lastFinishedURL;
    bool m_shown = false;
    bool m_appearDue = false;
};

} // namespace pixmoth::ui
