// Refresh of a folder of 10,000 movie files, beside `ls -l` of the same folder, interleaved in
// the same run. Exits non-zero with the reason when a case did not do what it says.
//
// Usage: taskset -c 2,3 library-refresh-bench
// Cores come from outside; the details loader uses as many as the process may.
#include "BenchSupport.h"
#include "library/GstMediaDetailsLoader.h"
#include "library/Recording.h"
#include "library/RecordingScan.h"
#include "library/RecordingsLibrary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gst/gst.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

// Must share no factor with 7919, the step used to spread the dates in main(); otherwise dates
// would repeat and the newest files would be ambiguous.
constexpr int fileCount = 10'000;
constexpr int rounds = 30;

// Wall time of a single call, including any wait for a child process; 1,500,000 ns gives 1.5.
double timeMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

[[noreturn]] void fail(const char* reason)
{
    std::fprintf(stderr, "library-refresh-bench: %s\n", reason);
    std::exit(1);
}

// The real loader, counting the loads it is asked for.
class CountingLoader final : public pixmoth::library::MediaDetailsLoader {
public:
    void load(const QUrl& url, QObject* context, DurationHandler onDuration, ThumbnailHandler onThumbnail) override
    {
        // Counts requests, not finished loads, so main() can tell whether a later refresh asked
        // for anything at all.
        ++started;
        m_loader.load(url, context, std::move(onDuration), std::move(onThumbnail));
    }
    int started = 0;

private:
    pixmoth::library::GstMediaDetailsLoader m_loader;
};

// Runs ls with the arguments; false unless it exits 0.
bool runLs(const QStringList& arguments)
{
    // Output goes to the null device, so neither a terminal nor reading a pipe adds to the time.
    // Failing to start or outlasting QProcess's default wait also gives false.
    QProcess ls;
    ls.setStandardOutputFile(QProcess::nullDevice());
    ls.start(QStringLiteral("ls"), arguments);
    return ls.waitForFinished() && ls.exitStatus() == QProcess::NormalExit && ls.exitCode() == 0;
}

bool setModified(const QString& path, qint64 seconds)
{
    // Sets access and modification time to a whole second, which lets main() compare a listed date
    // for equality.
    const timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// One small real movie, so the newest files get thumbnails as they would in use.
bool writeMovie(const QString& path)
{
    // 30 frames at 30 per second make a one-second movie. GStreamer has to be initialised before
    // this runs.
    const QString description = QStringLiteral("videotestsrc num-buffers=30 ! videoconvert ! "
                                               "video/x-raw,format=I420,width=320,height=180,framerate=30/1 ! "
                                               "x264enc speed-preset=ultrafast ! mp4mux ! filesink location=\"%1\"")
                                    .arg(path);
    return bench::runToEnd(description, std::chrono::seconds(30));
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt picks its platform plugin while the application object is constructed, so the default has
    // to be set before that. A value from outside wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    gst_init(&argc, &argv);

    QTemporaryDir dir;
    if (!dir.isValid())
        fail("no temporary folder");
    const QString movie = dir.filePath(QStringLiteral("movie.bin"));
    if (!writeMovie(movie))
        fail("could not write the sample movie");
    QFile sample(movie);
    if (!sample.open(QIODevice::ReadOnly))
        fail("cannot read the sample movie");
    // Read once here, then written again for each file that needs real content.
    const QByteArray movieBytes = sample.readAll();

    const QString folder = dir.filePath(QStringLiteral("Movies"));
    QDir().mkpath(folder);
    // Puts all dates in the past: stamps run from 0 to 9999, so the newest file is dated one
    // second before now.
    const qint64 base = QDateTime::currentSecsSinceEpoch() - fileCount;
    // Multiplying by 7919 modulo 10,000 gives each stamp exactly once: index 1 gets 7919, index 2
    // gets 5838.
    for (int i = 0; i < fileCount; ++i) {
        // Names in no date order, so the listing order says nothing about the newest.
        const int stamp = int((qint64(i) * 7919) % fileCount);
        const QString path = folder + QStringLiteral("/Screen %1.mp4").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            fail("cannot write the folder's files");
        // Only the files that make the newest list hold a real movie; with a limit of 40 those are
        // stamps 9960 and up. The rest are a single byte, there to be listed.
        if (stamp >= fileCount - pixmoth::library::RecordingsLibrary::maximumItems)
            file.write(movieBytes);
        else
            file.write("x");
        // Closing comes before the date is set, because flushing buffered data later would move
        // the modification time to now.
        file.close();
        if (!setModified(path, base + stamp))
            fail("cannot set a file's date");
    }

    // Shared with the library, so the counter stays readable from here.
    auto loader = std::make_shared<CountingLoader>();
    pixmoth::library::RecordingsLibrary library(loader);
    const QUrl folderUrl = QUrl::fromLocalFile(folder);
    // This first refresh is not among the timed rounds; it triggers the thumbnail and duration
    // loads, so that the rounds measure listing alone.
    library.refresh(folderUrl);
    QElapsedTimer detailsTimer;
    detailsTimer.start();
    // Keeps processing events so that results can be delivered, until both maps are full or 60 s
    // have passed. The check below tells the two outcomes apart.
    while ((library.thumbnails().size() < pixmoth::library::RecordingsLibrary::maximumItems
               || library.durations().size() < pixmoth::library::RecordingsLibrary::maximumItems)
        && detailsTimer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double detailsMs = double(detailsTimer.elapsed());
    if (library.thumbnails().size() != pixmoth::library::RecordingsLibrary::maximumItems
        || library.durations().size() != pixmoth::library::RecordingsLibrary::maximumItems)
        fail("the 40 newest files did not all get a thumbnail and a duration");
    // Baseline for the check after the rounds, which requires that no refresh asked for a further
    // load.
    const int loadsBefore = loader->started;

    // The newest file has the highest stamp: index i with i * 7919 % fileCount == fileCount - 1.
    const auto newestListed = [&] {
        // The count is tested first, so constFirst() is not reached on an empty list. The expected
        // file is index 2321, since 2321 * 7919 = 18,379,999 ends in 9999.
        return library.count() == pixmoth::library::RecordingsLibrary::maximumItems
            && library.items().constFirst().date == QDateTime::fromSecsSinceEpoch(base + fileCount - 1, Qt::UTC);
    };
    std::vector<double> refreshMs, scanMs, lsMs, spawnMs;
    // Each round takes all four measurements in turn, so a drift in machine load touches them
    // alike. The result checks stay outside the timed calls.
    for (int round = 0; round < rounds; ++round) {
        refreshMs.push_back(timeMs([&] { library.refresh(folderUrl); }));
        if (!newestListed())
            fail("a refresh did not list the 40 newest files, newest first");
        QList<pixmoth::library::Recording> scanned;
        scanMs.push_back(
            timeMs([&] { scanned = pixmoth::library::scanRecordings(folder, pixmoth::library::RecordingsLibrary::maximumItems); }));
        // Equal lists show that both timings cover the same work, so their difference is what
        // refresh() adds to the scan.
        if (scanned != library.items())
            fail("the scan alone listed other files than the refresh");
        bool listed = false;
        lsMs.push_back(timeMs([&] { listed = runLs({ QStringLiteral("-l"), folder }); }));
        bool started = false;
        // With -d, ls reports the folder itself rather than its entries, leaving mostly the cost
        // of starting a process.
        spawnMs.push_back(timeMs([&] { started = runLs({ QStringLiteral("-d"), folder }); }));
        if (!listed || !started)
            fail("ls failed");
    }
    if (loader->started != loadsBefore)
        fail("a refresh after every thumbnail was stored started new loads");

    // With 30 rounds the median is index 15, the 16th smallest time.
    const bench::Spread refresh = bench::upperSpread(refreshMs);
    const bench::Spread scan = bench::upperSpread(scanMs);
    const bench::Spread ls = bench::upperSpread(lsMs);
    const bench::Spread spawn = bench::upperSpread(spawnMs);
    std::printf("folder of %d movie files, %d interleaved rounds\n", fileCount, rounds);
    std::printf("thumbnails and durations of the 40 newest: %d and %d in %.0f ms\n", int(library.thumbnails().size()),
        int(library.durations().size()), detailsMs);
    std::printf("refresh (list model, no new loads): median %.2f ms (min %.2f, max %.2f)\n", refresh.median,
        refresh.min, refresh.max);
    std::printf(
        "scan alone:                         median %.2f ms (min %.2f, max %.2f)\n", scan.median, scan.min, scan.max);
    std::printf("ls -l:                              median %.2f ms (min %.2f, max %.2f)\n", ls.median, ls.min, ls.max);
    std::printf("starting a process (ls -d):         median %.2f ms (min %.2f, max %.2f)\n", spawn.median, spawn.min,
        spawn.max);
    std::printf("refresh / ls -l (medians): %.2f\n", refresh.median / ls.median);
    // The floor of 0.01 ms keeps the divisor positive when both ls medians come out nearly equal.
    // With refresh 5, ls -l 12 and ls -d 2 ms, this prints 0.50 and the line before it 0.42.
    std::printf(
        "refresh / (ls -l without process start): %.2f\n", refresh.median / std::max(0.01, ls.median - spawn.median));
    return 0;
}
