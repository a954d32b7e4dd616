/*
 * Runs GstMovieFileOutput with real encoders and real files. A test pipeline supplies the frames,
 * a spy collects the finish callbacks, and the file is then probed from outside. The usual path is
 * to start the pipeline, attach the output, begin a take, end it by a stop, a failure or a
 * teardown, and compare the callback's error with what is on disk. Cases that need a killed
 * process or a small disk run a child program and judge it by what it prints and leaves behind.
 */
#include "capture/gst/GstMovieFileOutput.h"

#include "RecordingChecks.h"
#include "RecordingTestPipeline.h"
#include "SoundProbe.h"
#include "capture/gst/H264EncoderChoice.h"
#include "capture/sound/AacEncoderChoice.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using pixmoth::capture::MediaTime;
using pixmoth::capture::RecordingDelegate;
using pixmoth::capture::RecordingError;
using pixmoth::capture::gst::GstMovieFileOutput;
using pixmoth::test::FinishSpy;
using pixmoth::test::MovieFacts;
using pixmoth::test::MovieStreams;
using pixmoth::test::probeMovie;
using pixmoth::test::probeStreams;
using pixmoth::test::RecordingTestPipeline;
using pixmoth::test::startRecordingWithSpy;

namespace {

// The child programs are not told these numbers, yet their files are checked against them, so both
// sides have to agree.
constexpr int width = 320;
constexpr int height = 640;
constexpr int fps = 30;

class GstMovieFileOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // A take needs a running session, as the test without one further down shows, so the
        // pipeline is started before any test body runs.
        ASSERT_TRUE(session.start());
        session.attach(output);
    }

    QUrl fileURL(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }

    // Records for `duration` and waits for the finish callback.
    std::shared_ptr<FinishSpy> record(const QUrl& url, std::chrono::milliseconds duration)
    {
        auto spy = startRecordingWithSpy(*output, url);
        EXPECT_TRUE(output->isRecording());
        session.runFor(duration);
        EXPECT_TRUE(output->isRecording());
        // A callback before the stop would mean that the take ended by itself, which the later
        // checks could not tell from a normal finish.
        EXPECT_TRUE(spy->calls().empty());
        output->stopRecording();
        EXPECT_TRUE(spy->waitForCall());
        EXPECT_FALSE(output->isRecording());
        return spy;
    }

    static void expectPlayableRecording(const MovieFacts& movie, double minSeconds, double maxSeconds)
    {
        // The namespace has to be spelled out: inside the class the bare name finds this member,
        // which hides the shared function.
        pixmoth::test::expectPlayableRecording(movie, { width, height, fps, minSeconds, maxSeconds });
    }

    // Declared first and so destroyed last, once the pipeline and output members that write into
    // it are gone.
    QTemporaryDir folder;
    RecordingTestPipeline session{ width, height, fps };
    std::shared_ptr<GstMovieFileOutput> output = std::make_shared<GstMovieFileOutput>();
};

TEST_F(GstMovieFileOutputTest, recordsTwoPlayableFilesInARowWhileThePreviewRuns)
{
    for (const QString& name : { QStringLiteral("first.mp4"), QStringLiteral("second.mp4") }) {
        const int previewBefore = session.previewFrames();
        auto spy = record(fileURL(name), 2000ms);
        const auto calls = spy->calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].url, fileURL(name));
        EXPECT_FALSE(calls[0].error.has_value()) << calls[0].error->localizedDescription.toStdString();
        const MovieFacts movie = probeMovie(folder.filePath(name));
        expectPlayableRecording(movie, 1.8, 2.6);
        // The file is its video and a small index, nothing reserved.
        EXPECT_GT(movie.packetBytes, 0);
        // What is left after the packets is container data. The 64 KiB limit would be broken by
        // space set aside in advance and never given back.
        EXPECT_LE(movie.fileSize - movie.packetBytes, 64 * 1024);
        // Two seconds at 30 frames a second are 60 preview frames, so at least 55 must have come
        // through while recording. A take that held up the tee would fall short.
        EXPECT_GE(session.previewFrames() - previewBefore, 2 * fps - 5);
    }
    EXPECT_TRUE(session.unclaimedErrors().empty());
    GstState state = GST_STATE_NULL;
    // With a timeout of zero this reads the state as it is now and does not wait for a change to
    // complete.
    gst_element_get_state(session.pipeline(), &state, nullptr, 0);
    EXPECT_EQ(state, GST_STATE_PLAYING);
    // The branches are gone: only the preview hangs off the tee.
    EXPECT_EQ(GST_ELEMENT(session.tee())->numsrcpads, 1);
}

TEST_F(GstMovieFileOutputTest, aFailedWriteEndsUnusableAndTheNextRecordingWorks)
{
    struct Case {
        const char* what;
        QUrl url;
    };
    // On Linux a write to /dev/full fails as on a full disk. The folder "gone" is never made, so
    // the second path cannot be created at all.
    const Case cases[] = {
        { "disk full", QUrl::fromLocalFile(QStringLiteral("/dev/full")) },
        { "folder removed", fileURL(QStringLiteral("gone/recording.mp4")) },
    };
    for (const Case& failure : cases) {
        SCOPED_TRACE(failure.what);
        // Not done through record(), which expects the take to be still running when it is
        // stopped. Here it may end at any moment after the start.
        auto spy = startRecordingWithSpy(*output, failure.url);
        ASSERT_TRUE(spy->waitForCall());
        const auto calls = spy->calls();
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_TRUE(calls[0].error.has_value());
        EXPECT_FALSE(calls[0].error->localizedDescription.isEmpty());
        // Compared with a set false, so an error that leaves the flag unset fails too.
        EXPECT_EQ(calls[0].error->recordingSuccessfullyFinished, std::optional<bool>(false));
        EXPECT_FALSE(output->isRecording());

        const int previewBefore = session.previewFrames();
        const QString after = QStringLiteral("after %1.mp4").arg(QLatin1String(failure.what));
        auto next = record(fileURL(after), 1000ms);
        ASSERT_EQ(next->calls().size(), 1u);
        EXPECT_FALSE(next->calls()[0].error.has_value());
        expectPlayableRecording(probeMovie(folder.filePath(after)), 0.8, 1.6);
        EXPECT_GT(session.previewFrames(), previewBefore);
        // Looked at again after a whole further recording, so a late second callback for the
        // failed take would be noticed.
        EXPECT_EQ(spy->calls().size(), 1u);
    }
}

TEST(GstMovieFileOutputFullDisk, aRecordingCutByAFullDiskKeepsWhatWasWrittenAndTheNextOneWorks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting the small disk needs root";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A small disk of the child's own, private to its mount namespace. Not every root may have
    // one: in a chroot, say, the root is no mount point to make private.
    const QString mountThenRun
        = QStringLiteral("mount -t tmpfs -o size=\"$0\" pixmoth-small-disk \"$1\" && shift && exec \"$@\"");
    // With sh -c the first argument after the script is $0, so the size lands there and the disk
    // in $1. The shift drops the disk and leaves only the command in "$@". As exec replaces the
    // shell, the exit code seen here is the command's own.
    auto privately = [&](const QString& size, const QString& disk, const QStringList& command) {
        return QStringList{ QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
            QStringLiteral("sh"), QStringLiteral("-c"), mountThenRun, size, disk }
        + command;
    };
    // Tries the whole arrangement with a command that does nothing, so a machine that forbids it
    // skips the test instead of failing it.
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral("unshare"), privately(QStringLiteral("64k"), folder.path(), { QStringLiteral("true") }));
    // A program that never started has printed nothing, so the skip message then takes Qt's error
    // text in place of the output.
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no private mount namespace with a small disk here: "
                     << (probe.error() == QProcess::FailedToStart ? probe.errorString()
                                                                  : QString::fromUtf8(probe.readAll()).trimmed())
                            .toStdString();
    const bool canRecordSound = !pixmoth::capture::sound::aacEncoderChoice().factoryName.empty();
    const struct {
        const char* what;
        QStringList options;
        // A few seconds of the test picture, and of its sound at 128 kbit/s.
        QString diskSize;
    } cases[] = {
        { "the picture alone", {}, QStringLiteral("64k") },
        { "with its sound", { QStringLiteral("--sound") }, QStringLiteral("192k") },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // The sound case is the only one with options. Without an AAC encoder it is passed over
        // here, and the picture case still counts.
        const bool sound = !row.options.isEmpty();
        if (sound && !canRecordSound)
            continue;
        // The options become part of the names, giving "disk" and "disk--sound", so the two cases
        // share neither a mount point nor results.
        const QString disk = folder.filePath(QStringLiteral("disk") + row.options.join(QString()));
        // The small disk is mounted in the child's private namespace and cannot be seen from here,
        // so the files to check have to end up in this ordinary folder.
        const QString out = folder.filePath(QStringLiteral("out") + row.options.join(QString()));
        ASSERT_TRUE(QDir().mkpath(disk));
        ASSERT_TRUE(QDir().mkpath(out));
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("unshare"),
            privately(row.diskSize, disk,
                QStringList{ QStringLiteral(PIXMOTH_RECORD_ONTO_SMALL_DISK) } + row.options
                    + QStringList{ disk, out }));
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString said = QString::fromUtf8(child.readAll());
        ASSERT_EQ(child.exitCode(), 0) << said.toStdString();

        // Finished as a usable file, with GStreamer's message, and the cause printed once.
        EXPECT_TRUE(said.contains(QStringLiteral("full: usable=1 error=No space left on the resource.")))
            << said.toStdString();
        EXPECT_EQ(
            said.count(QStringLiteral("Recording to \u201Cfull.mp4\u201D failed: No space left on the resource.")), 1)
            << said.toStdString();
        // The count above matches the exact message. This one also catches a second failure line
        // in other words.
        EXPECT_EQ(said.count(QStringLiteral("failed:")), 1) << said.toStdString();
        const QString fullPath = QDir(out).filePath(QStringLiteral("full.mp4"));
        const MovieFacts full = probeMovie(fullPath);
        ASSERT_TRUE(full.readable) << said.toStdString();
        EXPECT_EQ(full.codec, QStringLiteral("h264"));
        EXPECT_TRUE(full.firstFrameIsKey);
        EXPECT_GT(full.duration, 1.0);
        // Frames the encoder could not take on a loaded machine are dropped, never added.
        EXPECT_GE(full.frames, 1);
        // A file of 2 seconds may hold at most 61 frames. Fewer are accepted, as the comment above
        // explains.
        EXPECT_LE(full.frames, full.duration * fps + 1.0);
        EXPECT_TRUE(full.complaints.isEmpty()) << full.complaints.toStdString();

        EXPECT_TRUE(said.contains(QStringLiteral("next: usable=1 error=none"))) << said.toStdString();
        const QString nextPath = QDir(out).filePath(QStringLiteral("next.mp4"));
        pixmoth::test::expectPlayableRecording(probeMovie(nextPath), { width, height, fps, 0.8, 1.6 });
        // The sound ends with the picture, in the file cut back to its last fragment as in the
        // one stopped.
        for (const QString& path : { fullPath, nextPath }) {
            SCOPED_TRACE(path.toStdString());
            const MovieStreams streams = probeStreams(path);
            ASSERT_EQ(streams.video.size(), 1u);
            // Also makes sure that the picture case has no empty sound track.
            ASSERT_EQ(streams.audio.size(), sound ? 1u : 0u);
            if (sound) {
                // The tracks may differ by one picture frame, about 33 ms.
                EXPECT_NEAR(streams.audio.front().duration, streams.video.front().duration, 1.0 / fps);
            }
        }
    }
    // Said only at the end, because skipping any earlier would have lost the picture case.
    if (!canRecordSound)
        GTEST_SKIP() << "with its sound: neither avenc_aac nor voaacenc is installed";
}

TEST_F(GstMovieFileOutputTest, neverWritesOverAnExistingRecording)
{
    const QString path = folder.filePath(QStringLiteral("same second.mp4"));
    auto first = record(QUrl::fromLocalFile(path), 1000ms);
    ASSERT_EQ(first->calls().size(), 1u);
    // Read before the second take begins. A file that cannot be opened gives empty bytes, which
    // the next check turns into a failure.
    const QByteArray finished = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(finished.isEmpty());

    auto second = startRecordingWithSpy(*output, QUrl::fromLocalFile(path));
    ASSERT_TRUE(second->waitForCall());
    ASSERT_EQ(second->calls().size(), 1u);
    ASSERT_TRUE(second->calls()[0].error.has_value());
    EXPECT_EQ(second->calls()[0].error->recordingSuccessfullyFinished, std::optional<bool>(false));
    EXPECT_FALSE(output->isRecording());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte: the refusal must come before the existing file is emptied or
    // touched.
    EXPECT_EQ(file.readAll(), finished);
}

TEST_F(GstMovieFileOutputTest, aSourceThatFailsMidRecordingLeavesAUsableFile)
{
    const QUrl url = fileURL(QStringLiteral("vanished.mp4"));
    auto spy = startRecordingWithSpy(*output, url);
    session.runFor(1500ms);
    session.failSource();
    ASSERT_TRUE(spy->waitForCall());
    const auto calls = spy->calls();
    ASSERT_EQ(calls.size(), 1u);
    // Either ending is fine as long as the file is declared usable. An error with the flag unset
    // is not.
    EXPECT_TRUE(!calls[0].error || calls[0].error->recordingSuccessfullyFinished.value_or(false));
    EXPECT_FALSE(output->isRecording());
    expectPlayableRecording(probeMovie(url.toLocalFile()), 1.3, 2.0);
}

TEST_F(GstMovieFileOutputTest, aSourceThatGoesSilentIsFinishedWhenTheSessionReportsIt)
{
    const QUrl url = fileURL(QStringLiteral("silent.mp4"));
    auto spy = startRecordingWithSpy(*output, url);
    session.runFor(1500ms);
    // The source just stops sending and raises no error, so the session's report on the next line
    // is what ends the take.
    session.silenceSource();
    output->sessionSourceDidFail(QStringLiteral("The device was unplugged"));
    ASSERT_TRUE(spy->waitForCall());
    const auto calls = spy->calls();
    ASSERT_EQ(calls.size(), 1u);
    // The reason handed in does not come back as an error, since the file itself is complete.
    EXPECT_FALSE(calls[0].error.has_value());
    expectPlayableRecording(probeMovie(url.toLocalFile()), 1.3, 2.0);
}

TEST_F(GstMovieFileOutputTest, aRecordingIsTheOwnersAloneWhateverTheUmask)
{
    // Under this umask a file created in the ordinary way would be 0644, so a result of 0600 must
    // come from the output's own doing.
    const mode_t saved = ::umask(022);
    const QUrl url = fileURL(QStringLiteral("private.mp4"));
    auto spy = startRecordingWithSpy(*output, url);
    struct stat whileRecording = {};
    // Taken right after the start, as the file must be private from the beginning. The result is
    // asserted only after the umask is restored: it belongs to the whole process, and a failed
    // ASSERT in between would leave it changed for later tests.
    const int during = ::stat(QFile::encodeName(url.toLocalFile()).constData(), &whileRecording);
    session.runFor(500ms);
    output->stopRecording();
    ::umask(saved);
    ASSERT_TRUE(spy->waitForCall());
    struct stat finished = {};
    ASSERT_EQ(during, 0);
    ASSERT_EQ(::stat(QFile::encodeName(url.toLocalFile()).constData(), &finished), 0);
    // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits.
    EXPECT_EQ(whileRecording.st_mode & 07777, mode_t(0600));
    EXPECT_EQ(finished.st_mode & 07777, mode_t(0600));
    expectPlayableRecording(probeMovie(url.toLocalFile()), 0.3, 1.5);
}

TEST_F(GstMovieFileOutputTest, aTakeWithoutAFrameLeavesNoFile)
{
    session.silenceSource();
    const QUrl url = fileURL(QStringLiteral("empty.mp4"));
    auto spy = startRecordingWithSpy(*output, url);
    session.runFor(300ms);
    output->stopRecording();
    ASSERT_TRUE(spy->waitForCall());
    const auto calls = spy->calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(calls[0].error.has_value());
    EXPECT_FALSE(calls[0].error->recordingSuccessfullyFinished.value_or(false));
    EXPECT_FALSE(QFileInfo::exists(url.toLocalFile()));
    // The whole folder is checked, so a leftover under any other name would show as well.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST(GstMovieFileOutputLength, hoursOfRecordingFinishCompleteWithTheirWholeDuration)
{
    // Three hours and a bit at 2 frames per second, sent faster than real time.
    constexpr int rate = 2;
    // Comes to 21620 frames, which at 2 a second last 10810 seconds, the duration expected below.
    constexpr int frames = 3 * 3600 * rate + 20;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    RecordingTestPipeline session(32, 32, rate, frames);
    ASSERT_TRUE(session.start());
    auto output = std::make_shared<GstMovieFileOutput>();
    session.attach(output);
    const QString path = folder.filePath(QStringLiteral("hours.mp4"));
    auto spy = startRecordingWithSpy(*output, QUrl::fromLocalFile(path));
    // No one stops this take: it ends when the source has sent its last frame. The limit is on
    // working time, not on the recorded length.
    ASSERT_TRUE(spy->waitForCall(240s));
    ASSERT_EQ(spy->calls().size(), 1u);
    EXPECT_FALSE(spy->calls()[0].error.has_value()) << spy->calls()[0].error->localizedDescription.toStdString();

    const MovieFacts movie = probeMovie(path);
    ASSERT_TRUE(movie.readable);
    EXPECT_NEAR(movie.duration, double(frames) / rate, 1.0);
    EXPECT_NEAR(movie.frames, frames, 1);
    EXPECT_TRUE(movie.complaints.isEmpty()) << movie.complaints.toStdString();
}

TEST_F(GstMovieFileOutputTest, detachingWhileRecordingFinishesTheFileFirst)
{
    const QUrl url = fileURL(QStringLiteral("detached.mp4"));
    auto spy = startRecordingWithSpy(*output, url);
    session.runFor(1500ms);
    output->detachFromSession();
    // There is no wait before this: the callback must have been made by the time
    // detachFromSession() returns.
    const auto calls = spy->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].error.has_value());
    EXPECT_FALSE(output->isRecording());
    expectPlayableRecording(probeMovie(url.toLocalFile()), 1.3, 2.0);
}

TEST_F(GstMovieFileOutputTest, aSessionThatStopsItsPipelineMidRecordingGetsTheFileCompletedFirst)
{
    for (const bool stopFirst : { true, false }) {
        SCOPED_TRACE(stopFirst ? "stop, then the pipeline stops at once" : "the pipeline stops while recording");
        // SetUp has already started the pipeline for the first pass. The second needs this, since
        // the first leaves the pipeline in the NULL state.
        ASSERT_TRUE(session.start());
        const QUrl url = fileURL(stopFirst ? QStringLiteral("stopped.mp4") : QStringLiteral("cut.mp4"));
        auto spy = startRecordingWithSpy(*output, url);
        session.runFor(1500ms);
        if (stopFirst)
            output->stopRecording();
        // Nothing can flow through the pipeline after this, so the file has to be completed on the
        // way down, whether or not a stop was asked for first.
        gst_element_set_state(session.pipeline(), GST_STATE_NULL);
        ASSERT_TRUE(spy->waitForCall());
        const auto calls = spy->calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0].error.has_value()) << calls[0].error->localizedDescription.toStdString();
        EXPECT_FALSE(output->isRecording());
        expectPlayableRecording(probeMovie(url.toLocalFile()), 1.3, 2.0);
    }
}

TEST_F(GstMovieFileOutputTest, stoppingAtOnceCallsTheDelegateExactlyOnce)
{
    const QUrl url = fileURL(QStringLiteral("instant.mp4"));
    auto spy = startRecordingWithSpy(*output, url);
    output->stopRecording();
    // The second stop can arrive while the first is still finishing the file, and must not cause
    // another callback.
    output->stopRecording();
    ASSERT_TRUE(spy->waitForCall());
    // Time for a wrong second callback to arrive before the calls are counted.
    session.runFor(300ms);
    const auto calls = spy->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(output->isRecording());
    // Either a usable file or a clear refusal and no file, never a usable claim for an
    // unplayable file.
    if (!calls[0].error || calls[0].error->recordingSuccessfullyFinished.value_or(false))
        EXPECT_TRUE(probeMovie(url.toLocalFile()).readable);
    else
        EXPECT_FALSE(QFileInfo::exists(url.toLocalFile()));

    // Shows that the hurried stop left nothing behind that blocks the next take.
    auto next = record(fileURL(QStringLiteral("after-instant.mp4")), 1000ms);
    EXPECT_FALSE(next->calls().at(0).error.has_value());
}

TEST(GstMovieFileOutputAlone, refusesToRecordWithoutARunningSession)
{
    auto output = std::make_shared<GstMovieFileOutput>();
    const QUrl url = QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("never.mp4")));
    auto spy = startRecordingWithSpy(*output, url);
    EXPECT_FALSE(output->isRecording());
    // Checked with no wait, so the refusal has to be reported during the call that starts the
    // take.
    ASSERT_EQ(spy->calls().size(), 1u);
    ASSERT_TRUE(spy->calls()[0].error.has_value());
    EXPECT_EQ(spy->calls()[0].error->recordingSuccessfullyFinished, std::optional<bool>(false));
    EXPECT_FALSE(QFileInfo::exists(url.toLocalFile()));
}

TEST(GstMovieFileOutputAlone, encoderProbeAcceptsOnlyEncodersThatReallyEncode)
{
    EXPECT_TRUE(pixmoth::capture::gst::h264EncoderNegotiates("x264enc", "high"));
    // An unknown factory has to give a plain no, so a missing plugin just rules that encoder out.
    EXPECT_FALSE(pixmoth::capture::gst::h264EncoderNegotiates("no-such-encoder", "high"));
    // A factory that exists but does not produce H.264.
    EXPECT_FALSE(pixmoth::capture::gst::h264EncoderNegotiates("jpegenc", "high"));
    EXPECT_FALSE(pixmoth::capture::gst::h264EncoderChoice().factoryName.empty());
}

// A child process recording the test pipeline until it is killed.
struct KilledRecording {
    QString path;
    // A QProcess can be neither copied nor moved. Holding it by pointer lets the struct itself be
    // moved.
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    // Output read but not yet used, which may end in the middle of a line.
    QByteArray said;
    // The last time the child reported before it was killed. It may have recorded slightly more
    // than that.
    double recordedSeconds = 0;
};

::testing::AssertionResult startRecordingUntilKilled(KilledRecording& child, const QStringList& options)
{
    child.process->start(QStringLiteral(PIXMOTH_RECORD_UNTIL_KILLED), options + QStringList{ child.path });
    if (!child.process->waitForStarted())
        return ::testing::AssertionFailure() << "the recording child did not start";
    return ::testing::AssertionSuccess();
}

// Kills the child once it says it has recorded `ms`; it prints how long it has recorded, in
// milliseconds, every few frames.
::testing::AssertionResult killOnceRecorded(KilledRecording& child, int ms)
{
    for (;;) {
        // Reads on until there is at least one whole line. It gives up when the child exits or
        // says nothing for 20 seconds, and the missing newline is then reported as a failure.
        while (!child.said.contains('\n') && child.process->waitForReadyRead(20000))
            child.said += child.process->readAllStandardOutput();
        const qsizetype end = child.said.lastIndexOf('\n');
        if (end < 0)
            return ::testing::AssertionFailure()
                << "the child stopped saying how long it recorded: " << child.said.toStdString();
        // Only the newest whole line matters. From "2500\n2600\n27" this takes 2600, and the
        // unfinished 27 stays behind to be joined with the next read.
        const QByteArray last = child.said.left(end).split('\n').last();
        child.said = child.said.mid(end + 1);
        // The output's own tagged lines ("[Recording] ...") come on the same stream.
        if (last.startsWith('['))
            continue;
        bool ok = false;
        const int recorded = last.trimmed().toInt(&ok);
        if (!ok)
            return ::testing::AssertionFailure() << "the child said " << last.toStdString();
        if (recorded >= ms) {
            // On Unix this is SIGKILL, which the child cannot catch, so it has no chance to
            // complete its file.
            child.process->kill();
            child.recordedSeconds = recorded / 1000.0;
            return ::testing::AssertionSuccess();
        }
    }
}

TEST(GstMovieFileOutputCrash, aRecordingKilledAtAnyMomentPlaysAllButItsLastSecond)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Kill moments spread over a fragment, all children at once.
    const int killAfterMs[] = { 2600, 2750, 2900, 3050 };
    std::vector<KilledRecording> children(std::size(killAfterMs));
    for (std::size_t index = 0; index < children.size(); ++index) {
        children[index].path = folder.filePath(QStringLiteral("killed-%1.mp4").arg(killAfterMs[index]));
        ASSERT_TRUE(startRecordingUntilKilled(children[index], {}));
    }
    // The children are waited for in turn while the others go on recording. One that runs past its
    // moment does no harm, as it is judged by the time it last reported and not by the planned
    // one.
    for (std::size_t index = 0; index < children.size(); ++index)
        ASSERT_TRUE(killOnceRecorded(children[index], killAfterMs[index]));
    for (KilledRecording& child : children) {
        SCOPED_TRACE(child.path.toStdString());
        ASSERT_TRUE(child.process->waitForFinished());
        // Qt reports a process ended by a signal this way, which proves that the child did not
        // finish normally first.
        EXPECT_EQ(child.process->exitStatus(), QProcess::CrashExit);
        const MovieFacts movie = probeMovie(child.path);
        ASSERT_TRUE(movie.readable);
        EXPECT_EQ(movie.codec, QStringLiteral("h264"));
        EXPECT_TRUE(movie.firstFrameIsKey);
        // A child killed at 2.75 seconds must leave at least 1.75 seconds that play.
        EXPECT_GE(movie.duration, child.recordedSeconds - 1.0);
        EXPECT_GE(movie.frames, 1);
        EXPECT_LE(movie.frames, movie.duration * fps + 1.0);
        EXPECT_EQ(movie.frameSizes, QStringList{ QStringLiteral("%1x%2").arg(width).arg(height) });
    }
}

TEST(GstMovieFileOutputCrash, aRecordingWithSoundKilledKeepsBothTracksToTheLastWholeFragment)
{
    if (pixmoth::capture::sound::aacEncoderChoice().factoryName.empty())
        GTEST_SKIP() << "neither avenc_aac nor voaacenc is installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The muxer's fragment defaults go wrong for runs of alike samples: every AAC frame of
    // digital silence (a capture card's sound often is just that), and at 60 frames a second the
    // picture's frames too, two of them often adjoining between sound frames.
    const struct {
        const char* what;
        QStringList options;
    } cases[] = {
        { "a tone", { QStringLiteral("--sound") } },
        { "digital silence", { QStringLiteral("--silent-sound") } },
        { "a tone at 60 frames a second", { QStringLiteral("--sound"), QStringLiteral("--fps=60") } },
    };
    std::vector<KilledRecording> children(std::size(cases));
    for (std::size_t index = 0; index < children.size(); ++index) {
        children[index].path = folder.filePath(QStringLiteral("killed-%1.mp4").arg(index));
        // All are started before any is waited for, so the three cases record side by side.
        ASSERT_TRUE(startRecordingUntilKilled(children[index], cases[index].options));
    }
    for (KilledRecording& child : children)
        ASSERT_TRUE(killOnceRecorded(child, 2800));
    for (std::size_t index = 0; index < children.size(); ++index) {
        KilledRecording& child = children[index];
        SCOPED_TRACE(cases[index].what);
        ASSERT_TRUE(child.process->waitForFinished());
        EXPECT_EQ(child.process->exitStatus(), QProcess::CrashExit);

        const MovieFacts movie = probeMovie(child.path);
        // ffprobe, ffmpeg and GStreamer read and decode all of it without a word.
        EXPECT_TRUE(movie.readable);
        // Compared as a string, so that a failure prints the complaints themselves.
        EXPECT_EQ(movie.complaints, QString());
        // Goes on to the next case instead of leaving the test, so one unreadable file does not
        // hide the results of the others.
        if (!movie.readable)
            continue;
        EXPECT_TRUE(movie.firstFrameIsKey);
        const MovieStreams streams = probeStreams(child.path);
        ASSERT_EQ(streams.video.size(), 1u);
        ASSERT_EQ(streams.audio.size(), 1u);
        EXPECT_EQ(streams.audio.front().codec, QStringLiteral("aac"));
        // Both cut at the same fragment: neither lost more than the last one.
        EXPECT_GE(streams.video.front().duration, child.recordedSeconds - 1.0);
        EXPECT_GE(streams.audio.front().duration, child.recordedSeconds - 1.0);
        EXPECT_NEAR(streams.audio.front().duration, streams.video.front().duration, 0.5);
        // Every sound frame of the fragments where it belongs, none stacked on the one before (a
        // duration of 0). The first fragment is in the movie header, where the encoder's first
        // frames fall as they do in any file.
        const double frame = 1024.0 / 48000;
        // An AAC frame of 1024 samples lasts about 21.3 ms at 48 kHz, and one tick is a single
        // sample. The tolerance of 1.5 ticks allows for rounding by one sample, while a step of
        // zero or of two frames is far outside it.
        const double tick = 1.0 / 48000;
        const pixmoth::test::PacketSteps steps = pixmoth::test::soundPacketSteps(child.path, 0.1);
        // After 2.8 seconds this asks for int(1.7 / 0.02133) = 79 packets. Without it, a file with
        // hardly any sound could pass the two checks on the steps.
        EXPECT_GE(steps.packets, int((child.recordedSeconds - 1.1) / frame));
        EXPECT_NEAR(steps.shortest, frame, 1.5 * tick);
        EXPECT_NEAR(steps.longest, frame, 1.5 * tick);
    }
}

} // namespace
