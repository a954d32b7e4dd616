/*
 * Runs one recording at a time through the phases idle, recording and finishing, and looks after
 * the folder it is saved to. start() checks the capture session, picks a file name and hands the
 * output a FinishDelegate; while recording, a repeating tick updates duration and size. stop()
 * asks the output to end, and the delegate's report then brings finish() onto the main thread,
 * which returns to idle and answers those waiting. An output that ends a take unasked is handled
 * by the same finish().
 */
#include "recording/RecordingEngine.h"

#include "capture/CaptureManager.h"
#include "core/DiagnosticLine.h"
#include "core/MainThread.h"
#include "recording/FolderBookmark.h"
#include "recording/RecordingEnvironment.h"
#include "recording/RecordingFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace pixmoth::recording {

namespace {

// Creates the folder with its parents; the user-facing reason when that fails. A folder made
// here is the owner's alone, whatever the umask; one that exists keeps its mode.
std::optional<QString> createFolder(const QUrl& folder)
{
    const QString path = folder.toLocalFile();
    // cleanPath() removes the trailing slash of a folder URL; with it, parent_path() would be the
    // folder itself, made with default permissions before mkdir() is reached.
    const std::filesystem::path leaf(QFile::encodeName(QDir::cleanPath(path)).toStdString());
    std::error_code error;
    std::filesystem::create_directories(leaf.parent_path(), error);
    // mkdir() settles in one step whether the folder is new, so the chmod() below never touches
    // one that was there before.
    if (!error && ::mkdir(leaf.c_str(), 0700) == 0)
        ::chmod(leaf.c_str(), 0700); // an ACL's default entries could have widened it
    else if (!error && errno != EEXIST)
        error = std::error_code(errno, std::generic_category());
    // Reached after EEXIST too: a plain file of that name becomes an error here, while a link to a
    // folder passes.
    if (!error && !std::filesystem::is_directory(leaf, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (!error)
        return std::nullopt;
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    return QStringLiteral("The folder \u201C%1\u201D couldn\u2019t be created: %2.")
        .arg(name, QString::fromLocal8Bit(error.message()));
}

std::optional<qint64> fileSizeAt(const QUrl& url)
{
    const QFileInfo info(url.toLocalFile());
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return info.size();
}

StartResult refusal(MirrorError error)
{
    return { std::nullopt, localizedDescription(error), error };
}

} // namespace

QString localizedDescription(MirrorError error)
{
    switch (error) {
    case MirrorError::noDevice:
        return QStringLiteral("No device is mirroring. Plug in an iPhone or iPad and tap Trust.");
    case MirrorError::busy:
        return QStringLiteral("Already recording");
    }
    return {};
}

// The movie output's recording delegate. Called on a framework thread; it reads only its
// arguments there and hands the end of the recording to the main thread.
class RecordingEngine::FinishDelegate final : public capture::RecordingDelegate {
public:
    explicit FinishDelegate(RecordingEngine* engine)
        : m_engine(engine)
    {
    }

    // While set, on the engine's thread: an output that refuses inside startRecording reports
    // here instead, and start() refuses in turn rather than claim a take that never began.
    void beginStart()
    {
        m_starting = true;
        m_refusal.reset();
    }
    std::optional<QString> endStart()
    {
        m_starting = false;
        return std::exchange(m_refusal, std::nullopt);
    }

    void didFinishRecording(const QUrl& outputFileURL, const std::optional<capture::RecordingError>& error) override
    {
        // The thread check separates a refusal made inside startRecording() from a report on a
        // framework thread, which takes the normal way below even while m_starting is set.
        if (m_starting && m_engine && QThread::currentThread() == m_engine->thread()) {
            m_refusal = error ? error->localizedDescription : QStringLiteral("The recording did not start");
            return;
        }
        // An error can come with a complete file: it counts as usable just when the error says
        // that recording finished successfully. An error that leaves this open counts as a
        // failure.
        const bool usable = !error || error->recordingSuccessfullyFinished.value_or(false);
        if (error) {
            core::printDiagnostic(QStringLiteral("[Recording] finished with: ") + error->localizedDescription
                + QStringLiteral(", usable: ") + (usable ? QStringLiteral("true") : QStringLiteral("false")));
        }
        std::optional<QUrl> finished;
        if (usable)
            finished = outputFileURL;
        core::postToMainThread(m_engine, [finished](RecordingEngine& engine) { engine.finish(finished); });
    }

private:
    const QPointer<RecordingEngine> m_engine;
    // Atomic because reports on framework threads read it while the engine's thread sets it.
    std::atomic<bool> m_starting = false;
    std::optional<QString> m_refusal; // the engine's thread only
};

RecordingEngine::RecordingEngine(QObject* parent)
    : RecordingEngine(RecordingEnvironment::standard(), parent)
{
}

RecordingEngine::RecordingEngine(std::shared_ptr<RecordingEnvironment> environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_finishDelegate(std::make_shared<FinishDelegate>(this))
    , m_ticks(m_env->scheduler())
{
    m_saveDirectory = restoreSaveDirectory().value_or(defaultSaveDirectory());
    // A failure is not reported here: start() tries to create the folder again and returns the
    // reason.
    createFolder(m_saveDirectory);
    m_recordSound = m_env->settings().value(QLatin1String(recordSoundKey), true).toBool();
}

void RecordingEngine::setRecordSound(bool recordSound)
{
    if (recordSound == m_recordSound)
        return;
    m_recordSound = recordSound;
    QSettings& settings = m_env->settings();
    settings.setValue(QLatin1String(recordSoundKey), recordSound);
    settings.sync();
    Q_EMIT recordSoundChanged();
}

RecordingEngine::~RecordingEngine() = default;

void RecordingEngine::setCaptureManager(capture::CaptureManager* manager)
{
    // Drops the connection to the former manager, whose changes would otherwise keep announcing
    // canToggle.
    disconnect(m_captureRunningObserver);
    m_captureManager = manager;
    if (manager)
        m_captureRunningObserver
            = connect(manager, &capture::CaptureManager::isRunningChanged, this, &RecordingEngine::canToggleChanged);
    Q_EMIT canToggleChanged();
}

bool RecordingEngine::canToggle() const
{
    return m_captureManager && m_captureManager->isRunning() && m_state.phase != Phase::finishing;
}

bool RecordingEngine::usesDefaultSaveDirectory() const
{
    // A folder dialog hands back directories without the trailing slash the default carries.
    const auto comparable
        = [](const QUrl& url) { return url.adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments); };
    return comparable(m_saveDirectory) == comparable(defaultSaveDirectory());
}

capture::CaptureManager* RecordingEngine::captureManager() const
{
    return m_captureManager;
}

QUrl RecordingEngine::defaultSaveDirectory() const
{
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return directoryURL(QDir(movies).filePath(QStringLiteral("Pixmoth Mirror")));
}

StartResult RecordingEngine::start()
{
    const QPointer<capture::CaptureManager> capture = m_captureManager;
    if (!capture)
        return refusal(MirrorError::noDevice);
    const capture::MovieFileOutputPtr output = capture->movieOutput();
    if (!output)
        return refusal(MirrorError::noDevice);
    // A session that is stopping would end the take before its first frame.
    if (!capture->isRunning() || capture->isStopping())
        return refusal(MirrorError::noDevice);
    if (m_state.phase != Phase::idle || output->isRecording())
        return refusal(MirrorError::busy);
    // Done before the folder is created and the path is built, so this take already goes to a
    // folder that has come back.
    returnToAwaitedSaveDirectory();
    if (const auto error = createFolder(m_saveDirectory))
        return { std::nullopt, *error, std::nullopt };

    std::optional<QString> deviceName;
    if (const auto device = capture->selectedDevice())
        deviceName = device->localizedName();
    const QString name = recordingFileName(deviceName, m_env->clock().now());
    const QUrl url = QUrl::fromLocalFile(QDir(m_saveDirectory.toLocalFile()).filePath(name));
    // Two starts within the same second get the same name; the second must not claim a take
    // that the output will refuse.
    if (const QFileInfo existing(url.toLocalFile()); existing.exists() || existing.isSymLink()) {
        // A link whose target is missing does not count as existing, hence the separate test for
        // links above.
        return { std::nullopt,
            QStringLiteral("A recording named \u201C%1\u201D already exists. Try again in a moment.").arg(name),
            std::nullopt };
    }

    // Announced before the output can create the file, so a listener knows of it from the start; a
    // refusal below takes it back.
    setUnfinishedURL(url);
    output->setRecordsSound(m_recordSound);
    m_finishDelegate->beginStart();
    output->startRecording(url, m_finishDelegate);
    // The phase and the timer are untouched so far, so taking back the URL is enough to stay idle.
    if (const auto refusal = m_finishDelegate->endStart()) {
        setUnfinishedURL({});
        return { std::nullopt, *refusal, std::nullopt };
    }

    setState({ Phase::recording, url });
    m_startDate = m_env->clock().now();
    setDuration(0);
    setFileSize(0);

    scheduleTick();
    return { url, {}, std::nullopt };
}

void RecordingEngine::scheduleTick()
{
    m_ticks.start(std::chrono::milliseconds(tickIntervalMs), [this] {
        // The next one first: what the tick announces may stop the recording, and its timer.
        scheduleTick();
        tick();
    });
}

void RecordingEngine::tick()
{
    // Uses the clock difference rather than a count of ticks, so late ticks add no error: 1500 ms
    // gives 1.5.
    if (m_startDate)
        setDuration(double(m_startDate->msecsTo(m_env->clock().now())) / 1000.0);
    if (m_state.phase == Phase::recording) {
        if (const auto size = fileSizeAt(m_state.url))
            setFileSize(*size);
    }
}

void RecordingEngine::stopTimer()
{
    m_ticks.stop();
    m_startDate.reset();
}

// A completion is called at once with no URL when idle, otherwise from finish(). A second stop()
// while finishing joins the same wait and asks the output nothing.
void RecordingEngine::stop(StopCompletion completion)
{
    switch (m_state.phase) {
    case Phase::idle:
        if (completion)
            completion(std::nullopt);
        return;
    case Phase::finishing:
        if (completion)
            m_stopWaiters.push_back(std::move(completion));
        return;
    case Phase::recording:
        break;
    }

    if (completion)
        m_stopWaiters.push_back(std::move(completion));
    // Takes the final duration, and needs the start date that stopTimer() clears.
    tick();
    stopTimer();
    // Set before stopRecording(), so a further stop() made by a listener just adds a waiter.
    setState({ Phase::finishing, {} });

    if (m_captureManager) {
        if (const auto output = m_captureManager->movieOutput(); output && output->isRecording()) {
            output->stopRecording();
            return;
        }
    }
    // With no output recording there is nothing to ask, so the take ends here and the waiters get
    // no file; the phase would otherwise stay at finishing.
    finish(std::nullopt);
}

// A missing URL means no usable file; the last finished URL and the size shown then stay as they
// were.
void RecordingEngine::finish(std::optional<QUrl> url)
{
    stopTimer();
    setState({ Phase::idle, {} });
    // The output has closed the file by now, whatever became of it.
    setUnfinishedURL({});
    if (url) {
        // The size read at the last tick may fall short of what was written before the file was
        // closed.
        if (const auto size = fileSizeAt(*url))
            setFileSize(*size);
        setLastFinishedURL(*url);
    }
    // Moved out first, as a waiter may start a new take and stop it again, which would add to the
    // list being walked. The phase is idle by now, so such a start is not refused as busy.
    const std::vector<StopCompletion> waiters = std::exchange(m_stopWaiters, {});
    for (const auto& waiter : waiters)
        waiter(url);
}

void RecordingEngine::toggle()
{
    switch (m_state.phase) {
    case Phase::recording:
        stop();
        return;
    case Phase::idle:
        start();
        return;
    case Phase::finishing:
        return;
    }
}

std::optional<QUrl> RecordingEngine::restoreSaveDirectory()
{
    QSettings& settings = m_env->settings();
    const QVariant stored = settings.value(QLatin1String(saveBookmarkKey));
    if (!stored.isValid())
        return std::nullopt;
    const auto resolved = resolveFolderBookmark(stored.toByteArray());
    if (!resolved) {
        // Malformed bytes can never name a folder, so they are dropped rather than read again at
        // each launch.
        settings.remove(QLatin1String(saveBookmarkKey));
        settings.sync();
        return std::nullopt;
    }
    if (!resolved->available) {
        // Missing for now (an unplugged drive): the choice stays, this run uses the default until
        // the folder is back.
        m_awaitedSaveDirectory = resolved->folder;
        core::printDiagnostic(
            QStringLiteral("[Recording] The save folder %1 is not available; recordings go to %2 until it is back")
                .arg(resolved->folder.toLocalFile(), defaultSaveDirectory().toLocalFile()));
        return std::nullopt;
    }
    return resolved->folder;
}

void RecordingEngine::returnToAwaitedSaveDirectory()
{
    if (!m_awaitedSaveDirectory || !QFileInfo(m_awaitedSaveDirectory->toLocalFile()).isDir())
        return;
    // The stored bookmark still names this folder, so the settings need no change. Clearing the
    // awaited folder makes the return happen once.
    setSaveDirectoryValue(*std::exchange(m_awaitedSaveDirectory, std::nullopt));
}

void RecordingEngine::setSaveDirectory(const QUrl& url)
{
    const QUrl folder = asDirectoryURL(url);
    const auto bookmark = makeFolderBookmark(folder);
    if (!bookmark)
        return;
    // A folder still awaited would replace this new choice at the next start() once its drive is
    // back.
    m_awaitedSaveDirectory.reset();
    m_env->settings().setValue(QLatin1String(saveBookmarkKey), *bookmark);
    m_env->settings().sync();
    setSaveDirectoryValue(folder);
}

void RecordingEngine::resetSaveDirectory()
{
    m_awaitedSaveDirectory.reset();
    // Removing the key, rather than storing the default, lets the next launch work out the default
    // afresh.
    m_env->settings().remove(QLatin1String(saveBookmarkKey));
    m_env->settings().sync();
    setSaveDirectoryValue(defaultSaveDirectory());
    createFolder(m_saveDirectory);
}

void RecordingEngine::setState(State state)
{
    // Stored before the signals, whose listeners may read it. canToggle() depends on the phase, so
    // both signals are sent.
    m_state = std::move(state);
    Q_EMIT stateChanged();
    Q_EMIT canToggleChanged();
}

void RecordingEngine::setDuration(double duration)
{
    m_duration = duration;
    Q_EMIT durationChanged();
}

void RecordingEngine::setFileSize(qint64 size)
{
    m_fileSize = size;
    Q_EMIT fileSizeChanged();
}

void RecordingEngine::setLastFinishedURL(const QUrl& url)
{
    m_lastFinishedURL = url;
    Q_EMIT lastFinishedURLChanged();
}

void RecordingEngine::setUnfinishedURL(const QUrl& url)
{
    if (url == m_unfinishedURL)
        return;
    m_unfinishedURL = url;
    Q_EMIT unfinishedURLChanged();
}

void RecordingEngine::setSaveDirectoryValue(const QUrl& url)
{
    m_saveDirectory = url;
    Q_EMIT saveDirectoryChanged();
}

} // namespace pixmoth::recording
