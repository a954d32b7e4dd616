/*
 * Checks how durations and thumbnails are read from movie files, using small movies generated for
 * each test. One group goes through the recordings library, which starts the loads and stores the
 * results; others call the loader directly, or its blocking readDetails without a worker. Results
 * reach the context object's thread through its event loop, so tests must keep processing events
 * until both callbacks have run. Much of the rest is about endings: a context that goes away, a
 * loader destroyed with work queued, and files that yield nothing.
 */
#include "library/GstMediaDetailsLoader.h"

#include "LibraryTestSupport.h"
#include "library/RecordingsLibrary.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace pixmoth;
using namespace pixmoth::library;

namespace {

// The name ends up in the test's name, so it must consist of letters, digits and underscores.
struct DetailsCase {
    const char* name;
    // Writes the file at path.
    std::function<void(const QString& path)> write;
    std::optional<double> duration; // expected seconds, none for no entry
    std::optional<QSize> thumbnail; // expected size, none for no entry

    // Lets GoogleTest print the name instead of the bytes of the whole case.
    friend void PrintTo(const DetailsCase& detailsCase, std::ostream* out) { *out << detailsCase.name; }
};

class DetailsTable : public ::testing::TestWithParam<DetailsCase> { };

TEST_P(DetailsTable, LoadDetailsStoresWhatTheFileYields)
{
    const DetailsCase& expected = GetParam();
    QTemporaryDir dir;
    // The name is the same whatever gets written, so the library lists even the unreadable files
    // and the outcome depends on the content alone.
    const QString path = dir.filePath(QStringLiteral("take.mp4"));
    expected.write(path);
    const QUrl url = QUrl::fromLocalFile(path);

    auto loader = std::make_shared<test::CountingLoader>();
    RecordingsLibrary library(loader);
    library.refresh(QUrl::fromLocalFile(dir.path()));
    ASSERT_EQ(library.count(), 1);
    // The loads run in the background, so looking at the maps earlier could miss entries that are
    // still to come.
    ASSERT_TRUE(loader->waitUntilIdle());

    if (expected.duration) {
        ASSERT_TRUE(library.durations().contains(url));
        EXPECT_NEAR(library.durations().value(url), *expected.duration, 0.05);
    } else {
        EXPECT_FALSE(library.durations().contains(url));
    }
    if (expected.thumbnail) {
        ASSERT_TRUE(library.thumbnails().contains(url));
        const QImage thumbnail = library.thumbnails().value(url);
        // Scaling may round the short side either way.
        EXPECT_NEAR(thumbnail.width(), expected.thumbnail->width(), 1);
        EXPECT_NEAR(thumbnail.height(), expected.thumbnail->height(), 1);
        // The tolerance of one pixel above is for rounding. It does not excuse a side longer than
        // the maximum, so that is checked exactly.
        EXPECT_LE(std::max(thumbnail.width(), thumbnail.height()), MediaDetailsLoader::thumbnailMaximumSide);
    } else {
        EXPECT_FALSE(library.thumbnails().contains(url));
        // Without a thumbnail the file is tried again.
        library.refresh(QUrl::fromLocalFile(dir.path()));
        // A missing thumbnail alone triggers the second load, even where the duration is already
        // known, as with the sound-only file.
        EXPECT_EQ(loader->started(), 2);
        // Lets the second load end before the folder and the library go out of scope.
        ASSERT_TRUE(loader->waitUntilIdle());
    }
}

// Sizes follow from fitting the longer side into 120: 320x180 gives 120 by 67.5, written as 67 and
// compared with a tolerance of one. A rotation of 90 degrees swaps the sides to 67x120, and 96x64
// already fits and stays as it is. Durations are frames divided by 30, so 6 frames last 0.2 s. The
// sound has 44 blocks of 1024 samples at 44100 per second, about 1.02 s.
const DetailsCase detailsCases[] = {
    { "LandscapeMovie", [](const QString& path) { test::writeMovie(path, test::MovieRecipe(QSize(320, 180))); }, 1.0,
        QSize(120, 67) },
    { "PortraitByItsRotationMatrix",
        [](const QString& path) { test::writeMovie(path, test::MovieRecipe(QSize(320, 180), 30, 90)); }, 1.0,
        QSize(67, 120) },
    { "PortraitFrames", [](const QString& path) { test::writeMovie(path, test::MovieRecipe(QSize(180, 320))); }, 1.0,
        QSize(67, 120) },
    { "SmallMovieIsNotEnlarged", [](const QString& path) { test::writeMovie(path, test::MovieRecipe(QSize(96, 64))); },
        1.0, QSize(96, 64) },
    { "ShorterThanTheFrameTime",
        [](const QString& path) { test::writeMovie(path, test::MovieRecipe(QSize(160, 90), 6)); }, 0.2,
        QSize(120, 67) },
    { "MovieWithSound",
        [](const QString& path) {
            test::MovieRecipe recipe(QSize(320, 180));
            recipe.withSound = true;
            test::writeMovie(path, recipe);
        },
        1.0, QSize(120, 67) },
    { "SoundOnlyGetsADurationOnly",
        [](const QString& path) { test::writeMovie(path, test::MovieRecipe::soundOnly(44)); }, 44 * 1024 / 44100.0,
        std::nullopt },
    { "RandomBytesGetNothing",
        [](const QString& path) {
            QByteArray bytes(64 * 1024, Qt::Uninitialized);
            // The fixed seed produces the same bytes on each run, so a failure can be repeated.
            QRandomGenerator generator(7);
            for (char& byte : bytes)
                byte = char(generator.bounded(256));
            test::writeFile(path, bytes, QDateTime::currentDateTimeUtc());
        },
        std::nullopt, std::nullopt },
    { "HalfWrittenMovieGetsNothing",
        [](const QString& path) {
            ASSERT_TRUE(test::writeMovie(path));
            QFile file(path);
            // The beginning stays intact, so the file still starts like a movie but lacks whatever
            // was written last.
            ASSERT_TRUE(file.resize(file.size() / 2));
        },
        std::nullopt, std::nullopt },
};

INSTANTIATE_TEST_SUITE_P(Library, DetailsTable, ::testing::ValuesIn(detailsCases),
    [](const ::testing::TestParamInfo<DetailsCase>& info) { return std::string(info.param.name); });

TEST(GstMediaDetailsLoader, NeverRunsMoreLoadsThanCores)
{
    // The limit is clamped at both ends: 1000 comes down to the number of cores, 0 is raised to 1,
    // and the default equals the number of cores.
    const int cores = std::max(1, QThread::idealThreadCount());
    EXPECT_EQ(GstMediaDetailsLoader(1000).maximumConcurrentLoads(), cores);
    EXPECT_EQ(GstMediaDetailsLoader(0).maximumConcurrentLoads(), 1);
    EXPECT_EQ(GstMediaDetailsLoader().maximumConcurrentLoads(), cores);
}

TEST(GstMediaDetailsLoader, DeliversDurationFirstThenThumbnailOnTheCallersThread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.mp4"));
    ASSERT_TRUE(test::writeMovie(path));
    GstMediaDetailsLoader loader;
    // Decides where the callbacks run: they arrive on the thread this object belongs to, here the
    // test's own.
    QObject context;
    QStringList events;
    loader.load(
        QUrl::fromLocalFile(path), &context,
        [&](std::optional<double> seconds) {
            EXPECT_EQ(QThread::currentThread(), context.thread());
            events << (seconds ? QStringLiteral("duration") : QStringLiteral("no duration"));
        },
        [&](const QImage& thumbnail) {
            EXPECT_EQ(QThread::currentThread(), context.thread());
            events << (thumbnail.isNull() ? QStringLiteral("no thumbnail") : QStringLiteral("thumbnail"));
        });
    // load() returns before delivering anything. The callbacks need this thread's event loop,
    // which has not run yet.
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(events, (QStringList{ QStringLiteral("duration"), QStringLiteral("thumbnail") }));
}

TEST(GstMediaDetailsLoader, ResultsForAContextThatIsGoneAreDropped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.mp4"));
    ASSERT_TRUE(test::writeMovie(path));
    int calls = 0;
    {
        // The loader lives in this inner block, so its destructor has run before the events are
        // flushed below.
        GstMediaDetailsLoader loader;
        auto context = std::make_unique<QObject>();
        loader.load(
            QUrl::fromLocalFile(path), context.get(), [&](std::optional<double>) { ++calls; },
            [&](const QImage&) { ++calls; });
        // This thread has processed no events since load(), so both results are still undelivered
        // when their context disappears.
        context.reset();
    }
    QCoreApplication::processEvents();
    // Pushes out whatever is still queued, so that a wrongly kept result would show up in the
    // count.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(calls, 0);

    // The counterpart: the same file with a living context gives both calls, so the zero above is
    // not due to a load that cannot work.
    GstMediaDetailsLoader loader;
    QObject context;
    loader.load(
        QUrl::fromLocalFile(path), &context, [&](std::optional<double>) { ++calls; }, [&](const QImage&) { ++calls; });
    ASSERT_TRUE(test::waitUntil([&] { return calls == 2; }, std::chrono::seconds(30)));
}

} // namespace

namespace {

// A movie whose first blackFrames frames are black and the rest white, at 30 frames per second.
bool writeBlackThenWhite(const QString& path, int blackFrames, int whiteFrames)
{
    // Used twice below, since arg() replaces each occurrence of %3. Both sources need the same
    // format for concat to play them one after the other, black first.
    const QString caps = QStringLiteral("video/x-raw,format=I420,width=160,height=90,framerate=30/1");
    return test::runToEnd(QStringLiteral("concat name=c ! videoconvert ! x264enc speed-preset=ultrafast ! mp4mux ! "
                                         "filesink name=sink "
                                         "videotestsrc pattern=black num-buffers=%1 ! %3 ! c. "
                                         "videotestsrc pattern=white num-buffers=%2 ! %3 ! c.")
                              .arg(blackFrames)
                              .arg(whiteFrames)
                              .arg(caps),
        path);
}

// Averages the grey values of the pixels, from 0 for black to 255 for white. A null image gives
// -1, which keeps it apart from a black one and avoids dividing by zero.
double meanLuma(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return image.isNull() ? -1 : sum / (image.width() * image.height());
}

struct Loaded {
    std::optional<double> duration;
    QImage thumbnail;
    // Set by the thumbnail callback, which comes after the duration, so true means that both
    // results are in.
    bool done = false;
};

// Starts a load whose results land in the returned record.
std::shared_ptr<Loaded> startLoad(GstMediaDetailsLoader& loader, const QString& path, QObject* context)
{
    // Both callbacks share ownership of the record, so a caller may ignore the returned pointer
    // while the load is still running.
    auto loaded = std::make_shared<Loaded>();
    loader.load(
        QUrl::fromLocalFile(path), context, [loaded](std::optional<double> seconds) { loaded->duration = seconds; },
        [loaded](const QImage& thumbnail) {
            loaded->thumbnail = thumbnail;
            loaded->done = true;
        });
    return loaded;
}

TEST(GstMediaDetailsLoader, TheThumbnailIsTheFrameShownAtHalfASecondOrTheFirstOfAShorterMovie)
{
    QTemporaryDir dir;
    const QString longer = dir.filePath(QStringLiteral("long.mp4"));
    const QString shorter = dir.filePath(QStringLiteral("short.mp4"));
    // Frame 15 starts at exactly 0.5 s; the short movie ends at 0.2 s.
    ASSERT_TRUE(writeBlackThenWhite(longer, 15, 15));
    ASSERT_TRUE(writeBlackThenWhite(shorter, 3, 3));

    const GstMediaDetailsLoader::Details atHalf = GstMediaDetailsLoader::readDetails(QUrl::fromLocalFile(longer));
    // At 30 frames per second the last black frame, number 14, is shown until 0.5 s, where the
    // first white one starts. A thumbnail taken one frame too early would be black and fail here.
    EXPECT_GT(meanLuma(atHalf.thumbnail), 200);
    ASSERT_TRUE(atHalf.duration);
    EXPECT_NEAR(*atHalf.duration, 1.0, 0.05);
    const GstMediaDetailsLoader::Details first = GstMediaDetailsLoader::readDetails(QUrl::fromLocalFile(shorter));
    // Rules out a missing thumbnail, whose -1 would otherwise pass the next check as dark.
    EXPECT_GE(meanLuma(first.thumbnail), 0);
    // Half a second lies beyond the end of this movie. Its last three frames are white, so a dark
    // picture shows that the first frame was taken and not the last.
    EXPECT_LT(meanLuma(first.thumbnail), 50);
    ASSERT_TRUE(first.duration);
    EXPECT_NEAR(*first.duration, 0.2, 0.05);
}

TEST(GstMediaDetailsLoader, AWorkerKeepsEachFilesOwnOrientationAcrossFiles)
{
    QTemporaryDir dir;
    const QString turned = dir.filePath(QStringLiteral("turned.mp4"));
    const QString landscape = dir.filePath(QStringLiteral("landscape.mp4"));
    ASSERT_TRUE(test::writeMovie(turned, test::MovieRecipe(QSize(320, 180), 30, 90)));
    ASSERT_TRUE(test::writeMovie(landscape, test::MovieRecipe(QSize(320, 180))));

    // One worker reads them all, one after the other.
    GstMediaDetailsLoader loader(1);
    QObject context;
    std::vector<std::shared_ptr<Loaded>> loads;
    // Alternating the files tests both directions: a rotation left over from the turned movie
    // would spoil the landscape one, and a missing rotation the other.
    for (const QString& path : { turned, landscape, turned, landscape })
        loads.push_back(startLoad(loader, path, &context));
    ASSERT_TRUE(test::waitUntil(
        [&] { return std::all_of(loads.begin(), loads.end(), [](const auto& load) { return load->done; }); },
        std::chrono::seconds(60)));
    for (std::size_t i = 0; i < loads.size(); ++i) {
        SCOPED_TRACE(i);
        // Even positions hold the turned movie, odd ones the landscape movie.
        const QSize expected = i % 2 == 0 ? QSize(67, 120) : QSize(120, 67);
        EXPECT_NEAR(loads[i]->thumbnail.width(), expected.width(), 1);
        EXPECT_NEAR(loads[i]->thumbnail.height(), expected.height(), 1);
        EXPECT_TRUE(loads[i]->duration);
    }
}

// Lets a reader stuck in open() of the FIFO go (by opening its other end), so that a failing
// run ends instead of hanging.
struct FifoRelease {
    QString path;
    ~FifoRelease()
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
};

TEST(GstMediaDetailsLoader, AFifoNamedLikeAMovieNeverHoldsUpAWorkerOrTheQuit)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("x.mp4"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString movie = dir.filePath(QStringLiteral("take.mp4"));
    ASSERT_TRUE(test::writeMovie(movie));

    QElapsedTimer quit;
    {
        // A single worker: if the FIFO held it, the movie would never load.
        GstMediaDetailsLoader loader(1);
        // Declared after the loader and so destroyed before it: a worker stuck on the FIFO is let
        // go before the loader's destructor runs.
        const FifoRelease release{ fifo };
        QObject context;
        const auto fromFifo = startLoad(loader, fifo, &context);
        const auto fromMovie = startLoad(loader, movie, &context);
        // The FIFO has to report back too, with empty results, instead of leaving its caller
        // waiting.
        EXPECT_TRUE(test::waitUntil([&] { return fromFifo->done && fromMovie->done; }, std::chrono::seconds(30)));
        EXPECT_FALSE(fromFifo->duration);
        EXPECT_TRUE(fromFifo->thumbnail.isNull());
        EXPECT_TRUE(fromMovie->duration);
        EXPECT_FALSE(fromMovie->thumbnail.isNull());

        // Quitting with loads of the FIFO queued and running.
        for (int i = 0; i < 20; ++i)
            startLoad(loader, fifo, &context);
        // Started as the last statement of the block, so the time measured is that of the
        // destructors.
        quit.start();
    }
    EXPECT_LT(quit.elapsed(), 2000);
}

TEST(GstMediaDetailsLoader, QuittingDuringABatchReturnsAtOnceAndDeliversNothing)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("take.mp4"));
    // Ninety larger frames make each load take longer, so that work is still going on when the
    // loader is destroyed.
    ASSERT_TRUE(test::writeMovie(movie, test::MovieRecipe(QSize(640, 360), 90)));
    int delivered = 0;
    QElapsedTimer quit;
    {
        // Two workers face forty loads, so quitting has to deal with running loads and with a long
        // queue.
        GstMediaDetailsLoader loader(2);
        QObject context;
        for (int i = 0; i < 40; ++i)
            loader.load(
                QUrl::fromLocalFile(movie), &context, [&](std::optional<double>) { ++delivered; },
                [&](const QImage&) { ++delivered; });
        // Let the workers get going.
        QThread::msleep(50);
        // The sleep above processes no events, so a result that is already finished is queued and
        // not yet delivered. The context is destroyed before the loader, which leaves such results
        // without a receiver.
        quit.start();
    }
    EXPECT_LT(quit.elapsed(), 1500);
    // Gives leftover deliveries their chance before the count is checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(delivered, 0);
}

TEST(GstMediaDetailsLoader, ALoadThatRunsOutOfTimeGivesNothingAndTheNextOneStillWorks)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("take.mp4"));
    ASSERT_TRUE(test::writeMovie(movie));
    // A limit of zero is used up at once, so the load gives up on a movie that is perfectly
    // readable.
    const GstMediaDetailsLoader::Details late
        = GstMediaDetailsLoader::readDetails(QUrl::fromLocalFile(movie), std::chrono::milliseconds(0));
    EXPECT_FALSE(late.duration);
    EXPECT_TRUE(late.thumbnail.isNull());
    // Runs on the same thread with the default limit, so anything the abandoned load left behind
    // would disturb this one.
    const GstMediaDetailsLoader::Details inTime = GstMediaDetailsLoader::readDetails(QUrl::fromLocalFile(movie));
    EXPECT_TRUE(inTime.duration);
    EXPECT_FALSE(inTime.thumbnail.isNull());
}

} // namespace
