// Thumbnails and durations of 40 phone-size recordings through the app's loader, beside ffmpeg
// (one frame at 0.5 s scaled to fit 120 px) plus ffprobe (the duration) per file, run at the
// same parallelism as the loader, interleaved in the same run; and the resident memory the
// loads leave behind.
//
// Usage: taskset -c 2,3 thumbnail-bench [rounds, default 5]
// Cores come from outside: the loader and the reference both use as many as the process may.

#include "BenchSupport.h"
#include "library/GstMediaDetailsLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <gst/gst.h>
#include <memory>
#include <vector>

namespace {

// The 40 files are copies of one recording, so a round is 40 equal pieces of work and its time
// depends on the program rather than on the mix of files.
constexpr int fileCount = 40;
constexpr int frameWidth = 1170;
constexpr int frameHeight = 2532;
// Also sets the number of frames: 3.0 s at 60 frames per second makes num-buffers=180. Both rounds
// compare the duration they get with this value and allow 0.05 s either way.
constexpr double movieSeconds = 3.0;
// 1170x2532 fitted into 120x120.
constexpr int thumbnailWidth = 55;
// The height is the limiting side: 120 / 2532 scales the width of 1170 to 55.45, hence the 55
// above.
constexpr int thumbnailHeight = 120;

// Ends the process with status 1, so no timing is printed for a round that went wrong. The reason
// goes to stderr and leaves stdout to the figures.
[[noreturn]] void fail(const QString& reason)
{
    std::fprintf(stderr, "thumbnail-bench: %s\n", qPrintable(reason));
    std::exit(1);
}

// Asks for this process alone; what the ffprobe and ffmpeg children of referenceRound use is not
// in the figure.
double residentMiB()
{
    return bench::residentMiB(QCoreApplication::applicationPid());
}

// A recording as the app writes it: x264 with its screen settings, 60 frames per second.
void writeRecording(const QString& path)
{
    // The location is quoted because a path may hold spaces, and the path is filled in last so
    // that a % in it is not taken for a placeholder. With key-int-max=120 key frames may lie 2 s
    // apart, so reaching the picture at 0.5 s can mean decoding from the first frame.
    const QString description = QStringLiteral(
        "videotestsrc pattern=ball num-buffers=%1 ! "
        "video/x-raw,format=I420,width=%2,height=%3,framerate=60/1 ! "
        "x264enc speed-preset=ultrafast cabac=true dct8x8=true pass=qual quantizer=20 key-int-max=120 ! "
        "mp4mux ! filesink location=\"%4\"")
                                    .arg(int(movieSeconds * 60))
                                    .arg(frameWidth)
                                    .arg(frameHeight)
                                    .arg(path);
    QString why;
    if (!bench::runToEnd(description, std::chrono::seconds(120), &why))
        fail(QStringLiteral("writing %1 failed: %2").arg(path, why));
}

// One pixel either way leaves room for rounding 55.45 differently: 54 to 56 by 119 to 121 passes.
// An image that could not be loaded is 0x0 and fails.
bool thumbnailFits(const QSize& size)
{
    return std::abs(size.width() - thumbnailWidth) <= 1 && std::abs(size.height() - thumbnailHeight) <= 1;
}

// Handles events until `handled` (counted by the round's callbacks) reaches `total`, five minutes
// at most.
void waitForAll(const int& handled, qsizetype total)
{
    // The counter is a plain int held by reference, so the callbacks that raise it have to run on
    // this thread, out of the event loop below. A timeout is not reported here: the caller passes
    // the counter to checkRound, which fails on a shortfall.
    QElapsedTimer timer;
    timer.start();
    while (handled < total && timer.elapsed() < 300'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// A round counts only when `who` handled every file and got every answer right.
void checkRound(const char* who, int handled, qsizetype total, const QStringList& wrong)
{
    // The count comes first because a file that was never answered leaves no entry in the list: 38
    // of 40 with an empty list still has to fail.
    if (handled < total)
        fail(QStringLiteral("%1 handled %2 of %3 files").arg(QLatin1String(who)).arg(handled).arg(total));
    if (!wrong.isEmpty())
        fail(QStringLiteral("%1 got wrong answers: %2").arg(QLatin1String(who), wrong.join(QStringLiteral("; "))));
}

// All 40 files through one loader; checks that each got its picture and length.
double appRound(const QStringList& files)
{
    // Runs from before the loader is built until after it is destroyed, so its setup and teardown
    // are part of the measured time.
    QElapsedTimer timer;
    timer.start();
    int done = 0;
    QStringList wrong;
    {
        // The loader and the context end with this block, the context first, while the counter and
        // the list that the callbacks hold by reference live on outside it.
        pixmoth::library::GstMediaDetailsLoader loader;
        QObject context;
        for (const QString& file : files) {
            // Each file has its own value, shared by its two callbacks. The picture's callback
            // reads it, so the duration has to arrive first. A missing duration stays at -1, which
            // is 4 s off the expected 3 and counts as wrong.
            auto duration = std::make_shared<double>(-1);
            loader.load(
                QUrl::fromLocalFile(file), &context,
                [duration](std::optional<double> seconds) { *duration = seconds.value_or(-1); },
                [&, duration, file](const QImage& thumbnail) {
                    // Wrong answers are counted too, so the wait ends as soon as all files are
                    // answered and checkRound can list what was wrong.
                    ++done;
                    if (!thumbnailFits(thumbnail.size()) || std::abs(*duration - movieSeconds) > 0.05)
                        wrong << QStringLiteral("%1: %2x%3, %4 s")
                                     .arg(QFileInfo(file).fileName())
                                     .arg(thumbnail.width())
                                     .arg(thumbnail.height())
                                     .arg(*duration);
                });
        }
        waitForAll(done, files.size());
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    checkRound("the loader", done, files.size(), wrong);
    return seconds;
}

// ffprobe then ffmpeg per file, that many files at once; checks each answer.
double referenceRound(const QStringList& files, int parallelism, const QString& outputFolder)
{
    QElapsedTimer timer;
    timer.start();
    // The first file not yet started, the files in work and the files done with both programs.
    // They change only in this function and in the signal handlers run by waitForAll, so they need
    // no lock.
    int next = 0;
    int running = 0;
    int finished = 0;
    QStringList wrong;
    // Keeps every process until the round returns, 80 for 40 files: none is destroyed inside its
    // own finished handler, and the captured pointers stay valid while the vector grows.
    std::vector<std::unique_ptr<QProcess>> processes;

    // Declared before runFile because the two call each other: the end of one file starts the
    // next.
    std::function<void()> startNext;
    const auto runFile = [&](int index) {
        const QString file = files.at(index);
        const QString picture = QDir(outputFolder).filePath(QStringLiteral("%1.png").arg(index));
        // The names repeat in every round; a picture left from the last one would pass the size
        // check even if ffmpeg wrote nothing.
        QFile::remove(picture);
        auto* probe = processes.emplace_back(std::make_unique<QProcess>()).get();
        auto* grab = processes.emplace_back(std::make_unique<QProcess>()).get();
        // ffmpeg starts even after a wrong duration, so the file still reaches the end of its
        // chain, is counted and gives its slot back.
        QObject::connect(probe, &QProcess::finished, probe, [&, probe, grab, file, picture] {
            const double duration = probe->readAllStandardOutput().trimmed().toDouble();
            if (probe->exitCode() != 0 || std::abs(duration - movieSeconds) > 0.05)
                wrong << QStringLiteral("ffprobe %1: %2").arg(file).arg(duration);
            grab->start(QStringLiteral("ffmpeg"),
                { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
                    QStringLiteral("0.5"), QStringLiteral("-i"), file, QStringLiteral("-frames:v"), QStringLiteral("1"),
                    QStringLiteral("-vf"), QStringLiteral("scale=120:120:force_original_aspect_ratio=decrease"),
                    QStringLiteral("-y"), picture });
        });
        QObject::connect(grab, &QProcess::finished, grab, [&, grab, picture] {
            const QImage image(picture);
            if (grab->exitCode() != 0 || !thumbnailFits(image.size()))
                wrong << QStringLiteral("ffmpeg %1: %2x%3").arg(picture).arg(image.width()).arg(image.height());
            // The slot is given back before startNext looks for a free one; at full parallelism it
            // would otherwise find none and the chain would stop.
            ++finished;
            --running;
            startNext();
        });
        // The csv=p=0 format prints the bare number, such as 3.000000, which the handler can turn
        // into a double without cutting off a key.
        probe->start(QStringLiteral("ffprobe"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), file });
    };
    // A file takes one slot for both of its programs, as they run one after the other. With a
    // parallelism of 2, files 0 and 1 start here, and each that ends brings in one more until none
    // is left.
    startNext = [&] {
        while (running < parallelism && next < files.size()) {
            ++running;
            runFile(next++);
        }
    };
    startNext();
    waitForAll(finished, files.size());
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    checkRound("the reference", finished, files.size(), wrong);
    return seconds;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    gst_init(&argc, &argv);
    // Text that is not a number becomes 0 and then 1 round.
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    const int parallelism = std::max(1, QThread::idealThreadCount());

    QTemporaryDir dir;
    if (!dir.isValid())
        fail(QStringLiteral("no temporary folder"));
    // Encoded once and then copied, before any timer starts, so x264 has no part in the measured
    // times.
    const QString sample = dir.filePath(QStringLiteral("sample.mp4"));
    writeRecording(sample);
    QStringList files;
    for (int i = 0; i < fileCount; ++i) {
        const QString file = dir.filePath(QStringLiteral("Screen Recording %1.mp4").arg(i, 2, 10, QLatin1Char('0')));
        if (!QFile::copy(sample, file))
            fail(QStringLiteral("cannot write %1").arg(file));
        files << file;
    }
    const QString pictures = dir.filePath(QStringLiteral("pictures"));
    QDir().mkpath(pictures);

    // Taken after GStreamer has started and written the sample, so what that left in memory
    // belongs to the baseline and not to the loader.
    const double residentBefore = residentMiB();
    std::vector<double> appTimes;
    std::vector<double> referenceTimes;
    double residentAfterFirst = 0;
    for (int round = 0; round < rounds; ++round) {
        appTimes.push_back(appRound(files));
        // Read before the first reference round, so this growth comes from one batch of the loader
        // alone. The figure after all rounds then shows whether repeating it adds more.
        if (round == 0)
            residentAfterFirst = residentMiB();
        referenceTimes.push_back(referenceRound(files, parallelism, pictures));
    }
    const double residentAfterAll = residentMiB();

    const bench::Spread appSpread = bench::upperSpread(appTimes);
    const bench::Spread referenceSpread = bench::upperSpread(referenceTimes);
    std::printf("%d files of %dx%d, %.0f s at 60 fps; %d at once; %d interleaved rounds\n", fileCount, frameWidth,
        frameHeight, movieSeconds, parallelism, rounds);
    std::printf("loader (thumbnail + duration):     median %.2f s  (min %.2f, max %.2f)\n", appSpread.median,
        appSpread.min, appSpread.max);
    std::printf("ffmpeg -ss 0.5 + ffprobe per file: median %.2f s  (min %.2f, max %.2f)\n", referenceSpread.median,
        referenceSpread.min, referenceSpread.max);
    // The ratio of the two medians, not the median of each round's ratio. Missing the goal only
    // shows in the printout: the exit status stays 0.
    std::printf("loader / reference: %.2f (goal <= 1.00)\n", appSpread.median / referenceSpread.median);
    std::printf("resident memory: %.0f MiB before, %.0f MiB after one batch, %.0f MiB after all rounds\n",
        residentBefore, residentAfterFirst, residentAfterAll);
    return 0;
}
