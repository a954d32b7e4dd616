#include "library/GstMediaDetailsLoader.h"

#include "LibraryTestSupport.h"
#include "library/RecordingsLibrary.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace pixmoth;

namespace {

struct DetailsCase {
    const char* name;
    // Writes the file at path.
    std::function<void(const QString& path)> write;
    std::optional<double> duration; // expected seconds, none for no entry
    std::optional<QSize> thumbnail; // expected size, none for no entry

    friend void PrintTo(const DetailsCase& detailsCase, std::ostream* out) { *out << detailsCase.name; }
};

class DetailsTable : public ::testing::TestWithParam<DetailsCase> { };

TEST_P(DetailsTable, LoadDetailsStoresWhatTheFileYields)
{
    const DetailsCase& expected = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.mp4"));
    expected.write(path);
    const QUrl url = QUrl::fromLocalFile(path);

    auto loader = std::make_shared<test::CountingLoader>();
    RecordingsLibrary library(loader);
    library.refresh(QUrl::fromLocalFile(dir.path()));
    ASSERT_EQ(library.count(), 1);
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
        EXPECT_LE(std::max(thumbnail.width(), thumbnail.height()), MediaDetailsLoader::thumbnailMaximumSide);
    } else {
        EXPECT_FALSE(library.thumbnails().contains(url));
        // Without a thumbnail the file is tried again.
        library.refresh(QUrl::fromLocalFile(dir.path()));
        EXPECT_EQ(loader->started(), 2);
        ASSERT_TRUE(loader->waitUntilIdle());
    }
}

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
            QRandomGenerator generator(7);
            for (char& byte : bytes)
                byte = char(generator.bounded(256));
            test::writeFile(path, bytes, QDateTime::currentDateTimeUtc());
        },
        std::nullopt, std::nullopt },
    { "ZeroLengthGetsNothing",
        [](const QString& path) { test::writeFile(path, QByteArray(), QDateTime::currentDateTimeUtc()); }, std::nullopt,
        std::nullopt },
    { "HalfWrittenMovieGetsNothing",
        [](const QString& path) {
            ASSERT_TRUE(test::writeMovie(path));
            QFile file(path);
            ASSERT_TRUE(file.resize(file.size() / 2));
        },
        std::nullopt, std::nullopt },
};

INSTANTIATE_TEST_SUITE_P(Library, DetailsTable, ::testing::ValuesIn(detailsCases),
    [](const ::testing::TestParamInfo<DetailsCase>& info) { return std::string(info.param.name); });

TEST(GstMediaDetailsLoader, NeverRunsMoreLoadsThanCores)
{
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
        GstMediaDetailsLoader loader;
        auto context = std::make_unique<QObject>();
        loader.load(
            QUrl::fromLocalFile(path), context.get(), [&](std::optional<double>) { ++calls; },
            [&](const QImage&) { ++calls; });
        context.reset();
        // The loader waits for its worker on destruction.
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(calls, 0);

    GstMediaDetailsLoader loader;
    QObject context;
    loader.load(
        QUrl::fromLocalFile(path), &context, [&](std::optional<double>) { ++calls; }, [&](const QImage&) { ++calls; });
    ASSERT_TRUE(test::waitUntil([&] { return calls == 2; }, std::chrono::seconds(30)));
}

} // namespace
