#include "capture/gst/GstMovieFileOutput.h"

#include "capture/CutMovieFile.h"
#include "capture/gst/CaptureLog.h"
#include "capture/gst/RecordingBranch.h"
#include "capture/sound/SoundTrack.h"
#include "core/UniqueFd.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pixmoth::capture::gst {

namespace {

// The fragment length until one is set. A normal finish rewrites the fragmented file as a plain
// MP4 with one index at the end.
constexpr GstClockTime defaultFragmentDuration
    = GST_SECOND * standardMovieFragmentInterval.value / standardMovieFragmentInterval.timescale;
// How long a finishing recording may take before the output gives up on it (and keeps the file
// as far as its fragments got); a normal finish takes well under a second.
constexpr auto finishTimeout = std::chrono::seconds(3);

GstClockTime toClockTime(MediaTime time)
{
    if (!time.valid || time.timescale <= 0 || time.value <= 0)
        return GST_CLOCK_TIME_NONE;
    return gst_util_uint64_scale(guint64(time.value), GST_SECOND, guint64(time.timescale));
}

RecordingError errorFromMessage(GstMessage* message, const QUrl& url)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    // GStreamer's text is the user-facing one, e.g. "No space left on the resource."; its debug
    // text carries the cause.
    const QString description = error ? QString::fromUtf8(error->message) : QStringLiteral("Recording failed");
    QString line = QStringLiteral("Recording to \u201C%1\u201D failed: %2").arg(url.fileName(), description);
    if (debug && *debug)
        line += QStringLiteral(" (") + QString::fromUtf8(debug) + QLatin1Char(')');
    printCaptureLine(line);
    g_clear_error(&error);
    g_free(debug);
    return { description, false };
}

} // namespace

struct GstMovieFileOutput::Core : std::enable_shared_from_this<Core> {
    mutable std::mutex mutex;
    std::condition_variable changed;
    GstRef<GstElement> pipeline;
    GstRef<GstElement> tee;
    // The tee of the device's sound while it plays; none when there is no sound to record.
    GstRef<GstElement> soundTee;
    bool recordsSound = true;
    RecordingBranchPtr branch;
    std::atomic<bool> recording{ false };
    GstClockTime fragmentDuration = defaultFragmentDuration;
    std::function<std::shared_ptr<EncodedVideo>()> encodedVideo;
    guint64 lastBranchId = 0;
    int teardownsRunning = 0;

    ~Core() { releaseSession(); }

    void releaseSession()
    {
        soundTee.reset();
        tee.reset();
        pipeline.reset();
    }

    RecordingBranchPtr currentBranch() const
    {
        std::lock_guard lock(mutex);
        return branch;
    }

    void failAtOnce(const QUrl& url, const std::shared_ptr<RecordingDelegate>& delegate, const QString& why)
    {
        if (delegate)
            delegate->didFinishRecording(url, RecordingError{ why, false });
    }

    RecordingBranchPtr makeBranch(const QUrl& url, QString* why);
    void drain(const RecordingBranchPtr& branch);
    void scheduleTeardown(const RecordingBranchPtr& branch, std::optional<RecordingError> error);
    void teardown(const RecordingBranchPtr& branch);
    void completeFile(const RecordingBranchPtr& branch);
    void finishAndWait(const RecordingBranchPtr& branch);
};

namespace {

// What a teardown run on another thread needs, neither kept alive by it.
struct TeardownRef {
    std::weak_ptr<RecordingBranch> branch;
    std::weak_ptr<GstMovieFileOutput::Core> core;
};

void deleteTeardownRef(gpointer data)
{
    delete static_cast<TeardownRef*>(data);
}

} // namespace

RecordingBranchPtr GstMovieFileOutput::Core::makeBranch(const QUrl& url, QString* why)
{
    RecordingBranchSetup setup;
    setup.url = url;
    GstRef<GstElement> pipelineHold;
    GstRef<GstElement> teeHold;
    GstRef<GstElement> soundTeeHold;
    std::function<std::shared_ptr<EncodedVideo>()> encodedVideoOf;
    {
        std::lock_guard lock(mutex);
        setup.id = ++lastBranchId;
        pipelineHold.reset(GST_ELEMENT(gst_object_ref(pipeline.get())));
        teeHold.reset(GST_ELEMENT(gst_object_ref(tee.get())));
        setup.fragmentDuration = fragmentDuration;
        if (soundTee && recordsSound)
            soundTeeHold.reset(GST_ELEMENT(gst_object_ref(soundTee.get())));
        encodedVideoOf = encodedVideo;
    }
    // Held for this call only; the branch keeps its own references.
    setup.pipeline = pipelineHold.get();
    setup.tee = teeHold.get();
    setup.soundTee = soundTeeHold.get();
    if (encodedVideoOf)
        setup.encoded = encodedVideoOf();
    const std::weak_ptr<Core> self = weak_from_this();
    // A session that stops its pipeline while a file is open gets the file completed first.
    setup.beforeStopping = [self](const RecordingBranchPtr& target) {
        if (auto core = self.lock())
            core->completeFile(target);
    };
    setup.endReachedFile = [self](const RecordingBranchPtr& target) {
        if (auto core = self.lock()) {
            std::lock_guard lock(core->mutex);
            target->eosAtFileSink = true;
            core->changed.notify_all();
        }
    };
    return RecordingBranch::build(setup, why);
}

void GstMovieFileOutput::Core::drain(const RecordingBranchPtr& target)
{
    {
        std::lock_guard lock(mutex);
        if (target->phase != RecordingBranch::Phase::recording)
            return;
        target->phase = RecordingBranch::Phase::draining;
    }
    target->unlinkAndEnd();
}

void GstMovieFileOutput::Core::scheduleTeardown(const RecordingBranchPtr& target, std::optional<RecordingError> error)
{
    {
        std::lock_guard lock(mutex);
        if (target->phase == RecordingBranch::Phase::tearingDown || target->phase == RecordingBranch::Phase::finished)
            return;
        if (error && (!target->error || target->error->recordingSuccessfullyFinished.value_or(false)))
            target->error = std::move(error);
        target->phase = RecordingBranch::Phase::tearingDown;
        ++teardownsRunning;
    }
    // State changes must not run on the branch's own streaming threads (a bus sync handler).
    gst_element_call_async(
        target->bin.get(),
        [](GstElement*, gpointer data) {
            const auto* ref = static_cast<TeardownRef*>(data);
            if (auto branch = ref->branch.lock())
                if (auto core = ref->core.lock())
                    core->teardown(branch);
        },
        new TeardownRef{ target, weak_from_this() }, deleteTeardownRef);
}

void GstMovieFileOutput::Core::teardown(const RecordingBranchPtr& target)
{
    target->dismantle();

    std::optional<RecordingError> error;
    std::shared_ptr<RecordingDelegate> delegate;
    bool cut = false;
    {
        std::lock_guard lock(mutex);
        if (!target->framesWritten && (!target->error || target->error->recordingSuccessfullyFinished.value_or(false)))
            target->error = RecordingError{ QStringLiteral("No frames were recorded"), false };
        error = target->error;
        // An error on the way counts even when an end of stream followed it: the final index
        // could not be written then.
        cut = target->framesWritten
            && (!target->eosAtFileSink || (error && !error->recordingSuccessfullyFinished.value_or(false)));
    }
    // A file that was not finished (a write that failed part-way on a full disk, a finish that
    // timed out) keeps the fragments written before that, cut back to the last whole one.
    if (cut && trimCutMovie(target->url.toLocalFile()) && error)
        error->recordingSuccessfullyFinished = true;
    // A take without a single frame is a head that plays nothing: it is not left behind. The
    // name was free when the take started, so the file is this take's own.
    if (!target->framesWritten)
        QFile::remove(target->url.toLocalFile());
    {
        std::lock_guard lock(mutex);
        delegate = std::move(target->delegate);
        if (branch == target) {
            branch.reset();
            recording = false;
        }
    }
    if (target->encoded)
        target->encoded->recordingDidEnd();
    if (delegate)
        delegate->didFinishRecording(target->url, error);
    // Finished only once the delegate knows: detaching waits for this.
    std::lock_guard lock(mutex);
    target->phase = RecordingBranch::Phase::finished;
    --teardownsRunning;
    changed.notify_all();
}

void GstMovieFileOutput::Core::completeFile(const RecordingBranchPtr& target)
{
    drain(target);
    {
        std::unique_lock lock(mutex);
        const bool ended = changed.wait_for(lock, finishTimeout, [&] {
            return target->eosAtFileSink || target->phase == RecordingBranch::Phase::tearingDown
                || target->phase == RecordingBranch::Phase::finished;
        });
        // Without its final index the file still plays up to its last fragment.
        if (!ended && !target->error)
            target->error = RecordingError{ QStringLiteral("The recording could not be finished in time"), true };
    }
    scheduleTeardown(target, std::nullopt);
}

void GstMovieFileOutput::Core::finishAndWait(const RecordingBranchPtr& target)
{
    completeFile(target);
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return target->phase == RecordingBranch::Phase::finished; });
}

GstMovieFileOutput::GstMovieFileOutput()
    : d(std::make_shared<Core>())
{
}

GstMovieFileOutput::~GstMovieFileOutput()
{
    detachFromSession();
}

bool GstMovieFileOutput::isRecording() const
{
    return d->recording;
}

void GstMovieFileOutput::setMovieFragmentInterval(MediaTime interval)
{
    const GstClockTime duration = toClockTime(interval);
    std::lock_guard lock(d->mutex);
    d->fragmentDuration = GST_CLOCK_TIME_IS_VALID(duration) ? duration : defaultFragmentDuration;
}

void GstMovieFileOutput::startRecording(const QUrl& outputFileURL, std::shared_ptr<RecordingDelegate> delegate)
{
    QString refusal;
    {
        std::lock_guard lock(d->mutex);
        if (!d->pipeline || !d->tee || GST_STATE_TARGET(d->pipeline.get()) != GST_STATE_PLAYING)
            refusal = QStringLiteral("The capture session is not running");
        else if (d->branch)
            refusal = QStringLiteral("Already recording");
    }
    if (!refusal.isEmpty()) {
        d->failAtOnce(outputFileURL, delegate, refusal);
        return;
    }
    if (!outputFileURL.isLocalFile()) {
        d->failAtOnce(outputFileURL, delegate, QStringLiteral("Recordings can only be written to local files"));
        return;
    }
    // Two recordings started within the same second get the same name; never write over the
    // finished one. The file is made here, for the owner alone whatever the umask; the file sink
    // then writes into it.
    const QByteArray path = QFile::encodeName(outputFileURL.toLocalFile());
    core::UniqueFd file(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
    if (!file.isValid()) {
        const int error = errno;
        d->failAtOnce(outputFileURL, delegate,
            error == EEXIST ? QStringLiteral("A file named \u201C%1\u201D already exists").arg(outputFileURL.fileName())
                            : QStringLiteral("The file \u201C%1\u201D could not be made: %2")
                                  .arg(outputFileURL.fileName(), QString::fromLocal8Bit(std::strerror(error))));
        return;
    }
    ::fchmod(file.get(), 0600); // an ACL's default entries could have widened it
    file.reset();
    QString why;
    auto branch = d->makeBranch(outputFileURL, &why);
    if (!branch) {
        ::unlink(path.constData());
        d->failAtOnce(outputFileURL, delegate, why);
        return;
    }
    branch->delegate = delegate;
    {
        std::lock_guard lock(d->mutex);
        if (!d->branch) {
            d->branch = branch;
            d->recording = true;
        } else {
            branch.reset();
        }
    }
    if (!branch) {
        ::unlink(path.constData());
        d->failAtOnce(outputFileURL, delegate, QStringLiteral("Already recording"));
        return;
    }

    if (const auto why = branch->goLive())
        d->scheduleTeardown(branch, RecordingError{ *why, false });
}

void GstMovieFileOutput::setRecordsSound(bool recordsSound)
{
    std::lock_guard lock(d->mutex);
    d->recordsSound = recordsSound;
}

void GstMovieFileOutput::setSoundSource(GstElement* soundTee)
{
    std::lock_guard lock(d->mutex);
    d->soundTee.reset(soundTee ? GST_ELEMENT(gst_object_ref(soundTee)) : nullptr);
}

void GstMovieFileOutput::soundSourceDidFail()
{
    {
        std::lock_guard lock(d->mutex);
        d->soundTee.reset();
    }
    if (auto branch = d->currentBranch())
        if (branch->sound)
            branch->sound->endNow();
}

void GstMovieFileOutput::stopRecording()
{
    if (auto branch = d->currentBranch())
        d->drain(branch);
}

void GstMovieFileOutput::attachToSession(GstElement* pipeline, GstElement* tee)
{
    detachFromSession();
    g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    std::lock_guard lock(d->mutex);
    d->pipeline.reset(GST_ELEMENT(gst_object_ref(pipeline)));
    d->tee.reset(GST_ELEMENT(gst_object_ref(tee)));
}

void GstMovieFileOutput::setEncodedVideoSource(std::function<std::shared_ptr<EncodedVideo>()> source)
{
    std::lock_guard lock(d->mutex);
    d->encodedVideo = std::move(source);
}

void GstMovieFileOutput::detachFromSession()
{
    sessionWillStop();
    std::unique_lock lock(d->mutex);
    d->changed.wait(lock, [&] { return d->teardownsRunning == 0; });
    d->releaseSession();
    d->encodedVideo = nullptr;
}

void GstMovieFileOutput::sessionWillStop()
{
    if (auto branch = d->currentBranch())
        d->finishAndWait(branch);
}

bool GstMovieFileOutput::handleBusMessage(GstMessage* message)
{
    if (!GST_MESSAGE_SRC(message))
        return false;
    const guint64 id = recordingBranchIdOf(GST_MESSAGE_SRC(message));
    if (id == 0)
        return false;
    auto branch = d->currentBranch();
    if (!branch || branch->id != id)
        return true;

    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        bool first = false;
        {
            std::lock_guard lock(d->mutex);
            first = branch->phase == RecordingBranch::Phase::recording
                || branch->phase == RecordingBranch::Phase::draining;
        }
        // The first error is the cause; those after it follow from it.
        if (first)
            d->scheduleTeardown(branch, errorFromMessage(message, branch->url));
        break;
    }
    case GST_MESSAGE_ELEMENT: {
        const GstStructure* structure = gst_message_get_structure(message);
        if (!structure || !gst_structure_has_name(structure, "GstBinForwarded"))
            break;
        GstMessage* forwarded = nullptr;
        gst_structure_get(structure, "message", GST_TYPE_MESSAGE, &forwarded, nullptr);
        const GstRef<GstMessage> held(forwarded);
        if (held && GST_MESSAGE_TYPE(held.get()) == GST_MESSAGE_EOS)
            d->scheduleTeardown(branch, std::nullopt);
        break;
    }
    default:
        break;
    }
    return true;
}

void GstMovieFileOutput::sessionSourceDidFail(const QString&)
{
    if (auto branch = d->currentBranch())
        d->drain(branch);
}

} // namespace pixmoth::capture::gst
