#pragma once

#include "core/DelayedJob.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pixmoth::capture {
class CaptureManager;
}

namespace pixmoth::recording {

class RecordingEnvironment;

// Why a recording cannot start.
enum class MirrorError { noDevice, busy };
QString localizedDescription(MirrorError error);

// The outcome of RecordingEngine::start: the new file, or a user-facing reason.
struct StartResult {
    std::optional<QUrl> url;
    QString error;
    std::optional<MirrorError> mirrorError;
    bool ok() const { return url.has_value(); }
};

// Turns the live capture into movie files: the recording state machine, file naming,
// progress ticks, stop waiters and the save folder. Main thread; the movie output reports the
// end of a file from its own thread, and that report is posted back here.
class RecordingEngine : public QObject {
    Q_OBJECT

    Q_PROPERTY(Phase state READ phase NOTIFY stateChanged)
    // A recording runs; not while it is being finished.
    Q_PROPERTY(bool recording READ isRecording NOTIFY stateChanged)
    // A recording runs or is being finished.
    Q_PROPERTY(bool active READ isActive NOTIFY stateChanged)
    // A start or stop can be asked for (Ctrl+R, the Recording menu): a device is mirrored and no
    // recording is being finished.
    Q_PROPERTY(bool canToggle READ canToggle NOTIFY canToggleChanged)
    Q_PROPERTY(QUrl recordingURL READ recordingURL NOTIFY stateChanged)
    Q_PROPERTY(QUrl lastFinishedURL READ lastFinishedURL NOTIFY lastFinishedURLChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(qint64 fileSize READ fileSize NOTIFY fileSizeChanged)
    Q_PROPERTY(QUrl saveDirectory READ saveDirectory NOTIFY saveDirectoryChanged)
    // The folder in use is the default one; a trailing slash or a "." makes no other folder.
    Q_PROPERTY(bool usesDefaultSaveDirectory READ usesDefaultSaveDirectory NOTIFY saveDirectoryChanged)
    // Whether recordings carry the device's sound when it has one; kept in the settings.
    Q_PROPERTY(bool recordSound READ recordSound WRITE setRecordSound NOTIFY recordSoundChanged)

public:
    enum class Phase { recording, idle, finishing };
    Q_ENUM(Phase)

    struct State {
        Phase phase = Phase::idle;
        QUrl url; // set while recording
        bool operator==(const State&) const = default;
    };

    using StopCompletion = std::function<void(std::optional<QUrl>)>;

    static constexpr int tickIntervalMs = 250;
    static constexpr auto saveBookmarkKey = "saveBookmark";
    static constexpr auto recordSoundKey = "recordSound";

    // The production engine: system clock, the application's settings, the real file system.
    explicit RecordingEngine(QObject* parent = nullptr);
    RecordingEngine(std::shared_ptr<RecordingEnvironment> environment, QObject* parent = nullptr);
    ~RecordingEngine() override;

    State state() const { return m_state; }
    Phase phase() const { return m_state.phase; }
    bool isRecording() const { return m_state.phase == Phase::recording; }
    bool isActive() const { return m_state.phase != Phase::idle; }
    bool canToggle() const;
    QUrl recordingURL() const { return m_state.url; }
    QUrl lastFinishedURL() const { return m_lastFinishedURL; }
    // The file being written or finished, empty when none is: it is not a recording yet.
    QUrl unfinishedURL() const { return m_unfinishedURL; }
    double duration() const { return m_duration; }
    qint64 fileSize() const { return m_fileSize; }
    QUrl saveDirectory() const { return m_saveDirectory; }
    Q_INVOKABLE QUrl defaultSaveDirectory() const;
    bool usesDefaultSaveDirectory() const;
    bool isTimerRunning() const { return m_ticks.isPending(); }
    bool recordSound() const { return m_recordSound; }
    // Takes effect with the next recording.
    void setRecordSound(bool recordSound);
    std::size_t stopWaiterCount() const { return m_stopWaiters.size(); }

    // A weak link: the engine never keeps the manager alive.
    void setCaptureManager(capture::CaptureManager* manager);
    capture::CaptureManager* captureManager() const;

    StartResult start();
    void stop(StopCompletion completion = {});
    Q_INVOKABLE void toggle();

    Q_INVOKABLE void setSaveDirectory(const QUrl& url);
    Q_INVOKABLE void resetSaveDirectory();
    std::optional<QUrl> restoreSaveDirectory();
    // The stored choice of folder while it is missing and the default stands in for it.
    std::optional<QUrl> awaitedSaveDirectory() const { return m_awaitedSaveDirectory; }

Q_SIGNALS:
    void stateChanged();
    void canToggleChanged();
    void unfinishedURLChanged();
    void lastFinishedURLChanged();
    void durationChanged();
    void fileSizeChanged();
    void saveDirectoryChanged();
    void recordSoundChanged();

private:
    class FinishDelegate;

    // Every tick interval while recording, through the environment's scheduler.
    void scheduleTick();
    void tick();
    void stopTimer();
    void finish(std::optional<QUrl> url);

    void setState(State state);
    void setDuration(double duration);
    void setFileSize(qint64 size);
    void setLastFinishedURL(const QUrl& url);
    void setUnfinishedURL(const QUrl& url);
    void setSaveDirectoryValue(const QUrl& url);
    // A stored choice of folder that was missing is used again once it is there.
    void returnToAwaitedSaveDirectory();

    std::shared_ptr<RecordingEnvironment> m_env;
    std::shared_ptr<FinishDelegate> m_finishDelegate;
    State m_state;
    QUrl m_lastFinishedURL;
    QUrl m_unfinishedURL;
    double m_duration = 0;
    qint64 m_fileSize = 0;
    QUrl m_saveDirectory;
    bool m_recordSound = true;
    std::optional<QUrl> m_awaitedSaveDirectory;
    QPointer<capture::CaptureManager> m_captureManager;
    QMetaObject::Connection m_captureRunningObserver;
    core::DelayedJob m_ticks;
    std::optional<QDateTime> m_startDate;
    std::vector<StopCompletion> m_stopWaiters;
};

} // namespace pixmoth::recording
