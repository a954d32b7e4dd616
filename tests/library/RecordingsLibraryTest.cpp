/*
 * Runs the recordings library and its list model against real files in temporary folders, checking
 * which files get listed, in what order, with which records, and what is signalled. Most cases
 * follow one path: write files with fixed modification times, call refresh, then compare items,
 * rows, signals and the number of loads started by a counting loader. Load results come through
 * the event loop, so a case that depends on them has to wait for the loader before it checks
 * thumbnails or durations. Folder watching is driven by a hand-advanced scheduler, while the Trash
 * cases rerun themselves in a child process that has its own home.
 */
#include "library/RecordingsLibrary.h"

#include "LibraryTestSupport.h"
#include "library/RecordingListModel.h"
#include "support/ManualJobScheduler.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

using namespace pixmoth;
using namespace pixmoth::library;

namespace {

// A fixed UTC instant on a whole second. Cases offset it to choose the listing order, so the
// result depends neither on the clock nor on how fast the files were written.
const QDateTime baseTime = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

QStringList namesOf(const QList<Recording>& recordings)
{
    QStringList names;
    for (const Recording& recording : recordings)
        names << recording.url.fileName();
    return names;
}

// The folder's movie names in the order the file system lists them.
QStringList listingOrder(const QString& folder)
{
    // QDirIterator does not sort, which is the point: the result serves as the expected order for
    // files whose dates tie, and that order differs between file systems.
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        names << it.fileName();
    }
    return names;
}

// One row of the scan table. The check may be left out; the default is an empty function, which
// the test skips because it converts to false.
struct ScanCase {
    const char* name;
    // Fills the folder and returns the names refresh must list, in order.
    std::function<QStringList(const QString& folder)> prepare;
    // Extra checks on the listed records.
    std::function<void(const QString& folder, const QList<Recording>& items)> check = {};

    // GoogleTest finds this by argument-dependent lookup and prints the case name; without it a
    // failing parameter would be shown as raw bytes.
    friend void PrintTo(const ScanCase& scanCase, std::ostream* out) { *out << scanCase.name; }
};

class ScanTable : public ::testing::TestWithParam<ScanCase> { };

// The steps shared by all rows: prepare the folder, refresh once, then compare names, signal
// count, row count and loads with the names that prepare returned.
TEST_P(ScanTable, RefreshListsTheExpectedRecordings)
{
    // The scanned folder is a subfolder, so a case can also place files beside it that are still
    // removed with the temporary directory.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Movies"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder is complete before the library exists, so a single refresh sees its final state.
    const QStringList expected = GetParam().prepare(folder);

    test::CountingLoader loader;
    // The loader lives on the stack, so the shared pointer gets a deleter that does nothing. The
    // loader must be declared before the library, so that it is destroyed after it.
    RecordingsLibrary library(std::shared_ptr<MediaDetailsLoader>(&loader, [](MediaDetailsLoader*) {}));
    QSignalSpy itemsChanged(&library, &RecordingsLibrary::itemsChanged);
    library.refresh(QUrl::fromLocalFile(folder));

    EXPECT_EQ(namesOf(library.items()), expected);
    // One signal per refresh holds for an empty result too: the missing-folder row also expects
    // exactly one.
    EXPECT_EQ(itemsChanged.count(), 1);
    EXPECT_EQ(library.listModel()->rowCount(), expected.size());
    if (GetParam().check)
        GetParam().check(folder, library.items());
    // One load per listed file without a thumbnail.
    EXPECT_EQ(loader.started(), expected.size());
    // Lets the started loads end while the library, the loader and the files they read still
    // exist.
    EXPECT_TRUE(loader.waitUntilIdle());
}

const ScanCase scanCases[] = {
    { "FortyFiveFilesListTheFortyNewest",
        [](const QString& folder) {
            QStringList expected;
            // File i is i + 1 bytes long and i minutes past the base time, so a record's size
            // alone tells which file it came from.
            for (int i = 0; i < 45; ++i) {
                const QString name = QStringLiteral("Screen %1.mp4").arg(i, 2, 10, QLatin1Char('0'));
                test::writeFile(folder + u'/' + name, QByteArray(i + 1, 'x'), baseTime.addSecs(i * 60));
            }
            // 45 files less the 40 newest leaves out numbers 0 to 4, so the expected list runs
            // from 44 down to 5.
            for (int i = 44; i >= 5; --i)
                expected << QStringLiteral("Screen %1.mp4").arg(i, 2, 10, QLatin1Char('0'));
            return expected;
        },
        [](const QString& folder, const QList<Recording>& items) {
            // Stops here on a wrong count, because front and back below need a list that is not
            // empty.
            ASSERT_EQ(items.size(), RecordingsLibrary::maximumItems);
            const Recording newest{ QUrl::fromLocalFile(folder + QStringLiteral("/Screen 44.mp4")),
                baseTime.addSecs(44 * 60), 45 };
            EXPECT_EQ(items.front(), newest);
            // The oldest file still listed is number 5, which holds 5 + 1 = 6 bytes.
            EXPECT_EQ(items.back().size, 6);
        } },
    { "ExtensionsAreComparedLowerCasedAndHiddenFilesSkipped",
        [](const QString& folder) {
            int minute = 0;
            // Each name is one minute newer than the one before, so the accepted ones come back
            // reversed: archive.Mp4 at minute 8, take.mp4 at 2, clip.M4V at 1, clip.MOV at 0. The
            // rejected names include a hidden file, a bare "mp4" with no dot before it, and a name
            // whose last dot is followed by nothing.
            for (const char* name : { "clip.MOV", "clip.M4V", "take.mp4", "clip.mkv", "notes.txt", ".cache.mp4", "mp4",
                     "trailing.mp4.", "archive.Mp4" })
                test::writeFile(folder + u'/' + QLatin1String(name), "data", baseTime.addSecs(60 * minute++));
            return QStringList{ QStringLiteral("archive.Mp4"), QStringLiteral("take.mp4"), QStringLiteral("clip.M4V"),
                QStringLiteral("clip.MOV") };
        } },
    { "EqualDatesKeepTheListingOrder",
        [](const QString& folder) {
            // The names are created out of alphabetical order and share one date, so only the
            // order of the directory listing can decide between them.
            for (const char* name : { "b.mp4", "a.mp4", "d.mp4", "c.mp4", "e.mp4" })
                test::writeFile(folder + u'/' + QLatin1String(name), "data", baseTime);
            test::writeFile(folder + QStringLiteral("/newest.mp4"), "data", baseTime.addSecs(1));
            // The order is read back from the folder rather than written down. Only the newer file
            // is then moved to the front, which also shows that the date still goes before the
            // listing order.
            QStringList expected = listingOrder(folder);
            expected.removeAll(QStringLiteral("newest.mp4"));
            expected.prepend(QStringLiteral("newest.mp4"));
            return expected;
        } },
    { "OnlyRegularFilesAreListedALinkByItsTarget",
        [](const QString& folder) {
            // A folder with a movie's extension, dated later than both listed files, so it would
            // appear first if the scan looked at names alone.
            EXPECT_TRUE(QDir(folder).mkdir(QStringLiteral("Holiday.mov")));
            test::setModified(folder + QStringLiteral("/Holiday.mov"), baseTime.addSecs(120));
            // A blocking open of a FIFO for reading waits until a writer comes, so a scan that
            // opened this entry that way before checking its type would hang.
            EXPECT_EQ(mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.mp4")).constData(), 0600), 0);
            // Three links with an accepted extension whose targets are no regular file: a missing
            // path, a folder and a character device.
            EXPECT_TRUE(QFile::link(folder + QStringLiteral("/gone.mp4"), folder + QStringLiteral("/dangling.mp4")));
            EXPECT_TRUE(QFile::link(folder + QStringLiteral("/Holiday.mov"), folder + QStringLiteral("/folder.mp4")));
            EXPECT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/device.mp4")));
            // The target's own extension is not accepted, so the file shows up once, under the
            // link's name.
            test::writeFile(folder + QStringLiteral("/target.bin"), "linked", baseTime.addSecs(60));
            EXPECT_TRUE(QFile::link(folder + QStringLiteral("/target.bin"), folder + QStringLiteral("/link.mp4")));
            test::writeFile(folder + QStringLiteral("/clip.mp4"), "data", baseTime);
            return QStringList{ QStringLiteral("link.mp4"), QStringLiteral("clip.mp4") };
        },
        [](const QString&, const QList<Recording>& items) {
            ASSERT_EQ(items.size(), 2);
            // Date and size are those of the link's target: 60 seconds past the base time, and the
            // 6 bytes of "linked". The link's own modification time would be the time of the test
            // run.
            EXPECT_EQ(items[0].date, baseTime.addSecs(60));
            EXPECT_EQ(items[0].size, 6);
            EXPECT_EQ(items[1].size, 4);
        } },
    { "OnlyWhatCanBeServedIsListed",
        [](const QString& folder) {
            test::writeFile(folder + QStringLiteral("/take.mp4"), "data", baseTime);
            // Dated a minute after take.mp4, so its absence from the expected names comes from its
            // being empty and not from its place in the order.
            test::writeFile(folder + QStringLiteral("/empty.mp4"), "", baseTime.addSecs(60));
            test::writeFile(folder + QStringLiteral("/locked.mp4"), "data", baseTime.addSecs(120));
            // With no permission bits set, an ordinary user cannot open the file although its
            // name, type and size would all qualify.
            EXPECT_EQ(::chmod(QFile::encodeName(folder + QStringLiteral("/locked.mp4")).constData(), 0), 0);
            // This lies next to the scanned folder, still inside the temporary directory. A link
            // to it leads out of the folder and must not be listed.
            const QString outside = QFileInfo(folder).path() + QStringLiteral("/outside.mp4");
            test::writeFile(outside, "secret", baseTime.addSecs(180));
            EXPECT_TRUE(QFile::link(outside, folder + QStringLiteral("/link-out.mp4")));
            // The target path climbs out and comes back in. What counts is where the link ends,
            // not whether its text contains "..", so this one is listed.
            EXPECT_TRUE(QFile::link(QStringLiteral("../Movies/take.mp4"), folder + QStringLiteral("/link-in.mp4")));
            // The byte 0xE9 followed by a dot is not valid UTF-8, so with UTF-8 file names this
            // name cannot pass through a QString and come back unchanged. It is expected to be
            // left out.
            const QByteArray latin1 = QFile::encodeName(folder) + "/caf\xe9.mp4";
            {
                // Plain POSIX calls create the file, because Qt's file classes take a QString and
                // would encode the name again.
                const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT, 0600);
                EXPECT_GE(fd, 0);
                EXPECT_EQ(::write(fd, "data", 4), 4);
                ::close(fd);
            }
            // Root reads a file of mode 000, and so can serve it.
            QStringList expected{ QStringLiteral("take.mp4"), QStringLiteral("link-in.mp4") };
            // At 120 seconds past the base time the locked file is the newest of those listed, so
            // it goes to the front.
            if (::geteuid() == 0)
                expected.prepend(QStringLiteral("locked.mp4"));
            return expected;
        },
        [](const QString&, const QList<Recording>& items) {
            for (const Recording& item : items)
                EXPECT_GT(item.size, 0) << item.url.fileName().toStdString();
        } },
    { "DatesBeforeTheEpochSortByTheirTime",
        [](const QString& folder) {
            // Time zero is a valid date and must not be taken for a missing one. The negative time
            // falls in 1938; if it were read as unsigned it would sort as the newest instead of
            // the oldest.
            test::writeFile(folder + QStringLiteral("/old.mp4"), "data", QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
            test::writeFile(folder + QStringLiteral("/ancient.mp4"), "data",
                QDateTime::fromSecsSinceEpoch(-1'000'000'000LL, Qt::UTC));
            test::writeFile(folder + QStringLiteral("/new.mp4"), "data", baseTime);
            return QStringList{ QStringLiteral("new.mp4"), QStringLiteral("old.mp4"), QStringLiteral("ancient.mp4") };
        },
        [](const QString&, const QList<Recording>& items) {
            ASSERT_EQ(items.size(), 3);
            EXPECT_EQ(items[2].date, QDateTime::fromSecsSinceEpoch(-1'000'000'000LL, Qt::UTC));
        } },
    { "AMissingFolderListsNothing",
        [](const QString& folder) {
            // The test has already made the folder, so this row takes it away again. The refresh
            // still has to signal once, with no rows and no loads.
            EXPECT_TRUE(QDir(folder).removeRecursively());
            return QStringList{};
        } },
    { "MillisecondsOrderTheList",
        [](const QString& folder) {
            // Both times lie within the same second, so a comparison in whole seconds would see a
            // tie and fall back to the listing order.
            test::writeFile(folder + QStringLiteral("/later.mp4"), "data", baseTime.addMSecs(2));
            test::writeFile(folder + QStringLiteral("/earlier.mp4"), "data", baseTime.addMSecs(1));
            return QStringList{ QStringLiteral("later.mp4"), QStringLiteral("earlier.mp4") };
        },
        [](const QString&, const QList<Recording>& items) {
            ASSERT_EQ(items.size(), 2);
            // The record itself keeps the milliseconds; they are not used for the sorting alone.
            EXPECT_EQ(items[0].date, baseTime.addMSecs(2));
        } },
};

// The row names become part of the test names, so each must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Library, ScanTable, ::testing::ValuesIn(scanCases),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// Four entries are left out, but the two empty files are of one kind. Two refreshes must therefore
// print three lines in all, neither one per file nor one per refresh.
TEST(RecordingsLibrary, EachKindLeftOutIsReportedOnceWithOneLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Movies"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : { "/one.mp4", "/two.mp4" })
        test::writeFile(folder + QLatin1String(name), "", baseTime);
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("folder.mov")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), folder + QStringLiteral("/away.mp4")));
    test::writeFile(folder + QStringLiteral("/take.mp4"), "data", baseTime);

    test::CountingLoader loader;
    RecordingsLibrary library(std::shared_ptr<MediaDetailsLoader>(&loader, [](MediaDetailsLoader*) {}));
    // Captures from before the first refresh, since the later one is expected to add nothing.
    test::StdoutCapture output;
    library.refresh(QUrl::fromLocalFile(folder));
    library.refresh(QUrl::fromLocalFile(folder));
    const QStringList lines = output.take().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("[Library] Not listed: empty files")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("[Library] Not listed: entries that are not regular files")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("[Library] Not listed: links that lead out of the folder")).size(), 1);
    EXPECT_EQ(namesOf(library.items()), QStringList{ QStringLiteral("take.mp4") });
    EXPECT_TRUE(loader.waitUntilIdle());
}

TEST(RecordingsLibrary, TheFileBeingRecordedIsNotListedUntilItIsDone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Movies"));
    ASSERT_TRUE(QDir().mkpath(folder));
    test::writeFile(folder + QStringLiteral("/done.mp4"), "data", baseTime);
    test::writeFile(folder + QStringLiteral("/taking.mp4"), "data", baseTime.addSecs(60));

    test::CountingLoader loader;
    RecordingsLibrary library(std::shared_ptr<MediaDetailsLoader>(&loader, [](MediaDetailsLoader*) {}));
    library.refresh(QUrl::fromLocalFile(folder));
    EXPECT_EQ(namesOf(library.items()), (QStringList{ QStringLiteral("taking.mp4"), QStringLiteral("done.mp4") }));
    QSignalSpy itemsChanged(&library, &RecordingsLibrary::itemsChanged);
    // The file is already listed, so naming it as unfinished must take its record out at once,
    // with one signal and without a refresh.
    library.setUnfinishedFile(QUrl::fromLocalFile(folder + QStringLiteral("/taking.mp4")));
    EXPECT_EQ(itemsChanged.count(), 1);
    EXPECT_EQ(namesOf(library.items()), QStringList{ QStringLiteral("done.mp4") });
    // The file is still in the folder and is the newest there, so this shows that a new scan
    // respects the unfinished file as well.
    library.refresh(QUrl::fromLocalFile(folder));
    EXPECT_EQ(namesOf(library.items()), QStringList{ QStringLiteral("done.mp4") });
    // An empty URL means that no file is unfinished. The record comes back at its place by date,
    // again without a refresh from the caller.
    library.setUnfinishedFile({});
    EXPECT_EQ(namesOf(library.items()), (QStringList{ QStringLiteral("taking.mp4"), QStringLiteral("done.mp4") }));
    EXPECT_TRUE(loader.waitUntilIdle());
}

TEST(RecordingsLibrary, RefreshOfAFileThatIsNotAFolderListsNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain.mp4"));
    test::writeFile(file, "data", baseTime);
    RecordingsLibrary library(std::make_shared<test::CountingLoader>());
    // Lists one file first, so that the next refresh has something to clear; on a new library an
    // ignored call would look the same as an emptied list.
    library.refresh(QUrl::fromLocalFile(dir.path()));
    ASSERT_EQ(library.count(), 1);
    library.refresh(QUrl::fromLocalFile(file));
    EXPECT_TRUE(library.items().isEmpty());
    // A URL that is not a local file has no folder to scan, and it too leaves the list and the
    // model empty.
    library.refresh(QUrl(QStringLiteral("https://example.com/movies")));
    EXPECT_TRUE(library.items().isEmpty());
    EXPECT_EQ(library.listModel()->rowCount(), 0);
}

// Files added, removed or renamed by others (a file manager, a shell) show in the list without a
// refresh by the app.
TEST(RecordingsLibrary, FollowsChangesMadeToTheFolderFromOutside)
{
    using namespace std::chrono_literals;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Takes"));
    ASSERT_TRUE(QDir().mkpath(folder));
    test::writeFile(folder + QStringLiteral("/a.mp4"), "a", baseTime);
    test::writeFile(folder + QStringLiteral("/b.mp4"), "b", baseTime.addSecs(10));
    // The settle delay runs on this scheduler, whose time moves only when the test advances it.
    // The file system's notices still arrive in real time, so the case has to wait for those
    // separately.
    const auto jobs = std::make_shared<test::ManualJobScheduler>();
    RecordingsLibrary library(std::make_shared<test::CountingLoader>(), jobs);
    library.refresh(QUrl::fromLocalFile(folder));
    ASSERT_EQ(namesOf(library.items()), (QStringList{ QStringLiteral("b.mp4"), QStringLiteral("a.mp4") }));
    // The watcher's notices arrive from the file system; the scan follows once the folder has
    // settled, whenever the notices came.
    const auto settled = [&](const std::function<bool()>& listed) {
        // Each attempt advances a full settle delay before it looks, so a notice that arrives
        // between two attempts is followed by its scan on a later one. The two seconds are real
        // time and bound the wait for the notices.
        return test::waitUntil(
            [&] {
                jobs->advance(RecordingsLibrary::changeSettleDelay);
                return listed();
            },
            2s);
    };

    test::writeFile(folder + QStringLiteral("/c.mp4"), "c", baseTime.addSecs(20));
    // Waits until the notice has put the scan on the scheduler. Time advanced before that would
    // not count towards the delay, and the check to the millisecond below would fail.
    ASSERT_TRUE(test::waitUntil([&] { return jobs->live() == 1; }, 2s));
    // One millisecond short of the delay the new file must not be listed yet; the next millisecond
    // completes the delay and brings the scan.
    jobs->advance(RecordingsLibrary::changeSettleDelay - 1ms);
    EXPECT_EQ(library.count(), 2);
    jobs->advance(1ms);
    EXPECT_EQ(library.count(), 3) << namesOf(library.items()).join(u' ').toStdString();
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/a.mp4")));
    EXPECT_TRUE(settled([&] { return library.count() == 2; }));
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/b.mp4"), folder + QStringLiteral("/renamed.mp4")));
    // Renaming keeps the modification time, so the file stays behind c.mp4 at 10 seconds against
    // 20. The count does not change here, which is why the name is checked as well.
    EXPECT_TRUE(settled([&] {
        return library.items().size() == 2 && library.items().back().url.fileName() == QStringLiteral("renamed.mp4");
    })) << namesOf(library.items()).join(u' ').toStdString();
    EXPECT_EQ(library.listModel()->rowCount(), 2);

    // A burst of changes is one scan, not one per file.
    QSignalSpy itemsChanged(&library, &RecordingsLibrary::itemsChanged);
    for (int i = 0; i < 10; ++i)
        test::writeFile(folder + QStringLiteral("/burst%1.mp4").arg(i), "x", baseTime.addSecs(30 + i));
    // Two files remained before the burst, and ten more make twelve.
    EXPECT_TRUE(settled([&] { return library.count() == 12; }));
    // Delivers notices that are still queued and lets a scan they may have scheduled run, so that
    // the count below includes it.
    QCoreApplication::processEvents();
    jobs->advance(RecordingsLibrary::changeSettleDelay);
    // Two are allowed because the burst's notices may fall on both sides of a scan; one scan per
    // file would give ten.
    EXPECT_LE(itemsChanged.count(), 2);

    // Another folder shown: the first is no longer followed.
    const QString other = dir.filePath(QStringLiteral("Other"));
    ASSERT_TRUE(QDir().mkpath(other));
    library.refresh(QUrl::fromLocalFile(other));
    EXPECT_EQ(library.count(), 0);
    // A file goes into both folders. Only the one in the folder now shown may bring a change, and
    // late.mp4 must not appear even after the remaining notices have been handled.
    test::writeFile(folder + QStringLiteral("/late.mp4"), "late", baseTime.addSecs(60));
    test::writeFile(other + QStringLiteral("/here.mp4"), "here", baseTime.addSecs(60));
    EXPECT_TRUE(settled([&] { return library.count() == 1; }));
    QCoreApplication::processEvents();
    jobs->advance(RecordingsLibrary::changeSettleDelay);
    EXPECT_EQ(namesOf(library.items()), QStringList{ QStringLiteral("here.mp4") });
}

// The loads add up as 2 for the first refresh, then 1 for each later one, since only the broken
// file still lacks a thumbnail: 2, 3, 4.
TEST(RecordingsLibrary, OnlyFilesWithoutAThumbnailGetNewLoads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(test::writeMovie(dir.filePath(QStringLiteral("good.mp4"))));
    test::writeFile(dir.filePath(QStringLiteral("broken.mp4")), "not a movie", baseTime);
    auto loader = std::make_shared<test::CountingLoader>();
    RecordingsLibrary library(loader);
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    const QUrl good = QUrl::fromLocalFile(dir.filePath(QStringLiteral("good.mp4")));

    library.refresh(folder);
    EXPECT_EQ(loader->started(), 2);
    // The wait is needed before refreshing again: a file whose load is still pending gets no
    // second one, and the counts below would be too low.
    ASSERT_TRUE(loader->waitUntilIdle());
    EXPECT_EQ(library.thumbnails().keys(), QList<QUrl>{ good });
    EXPECT_EQ(library.durations().keys(), QList<QUrl>{ good });

    // The broken file is tried again on every refresh; the good one never.
    library.refresh(folder);
    EXPECT_EQ(loader->started(), 3);
    ASSERT_TRUE(loader->waitUntilIdle());
    library.refresh(folder);
    EXPECT_EQ(loader->started(), 4);
    ASSERT_TRUE(loader->waitUntilIdle());
    EXPECT_EQ(library.thumbnails().size(), 1);
}

namespace {

// A half-second recording alone in a folder, that grows to two seconds when told, and a library
// over it whose loads are counted.
struct GrowingRecording {
    GrowingRecording()
    {
        // The members below are initialized before this body runs, so path is already set. 15
        // frames at 30 per second make half a second.
        EXPECT_TRUE(test::writeMovie(path, test::MovieRecipe(QSize(160, 90), 15)));
        test::setModified(path, baseTime);
    }
    bool grow() const
    {
        // 60 frames at 30 per second make two seconds. The file is written again in place, so its
        // URL stays the same.
        const bool written = test::writeMovie(path, test::MovieRecipe(QSize(160, 90), 60));
        // The explicit date, five seconds later, makes the change visible however quickly the two
        // writes follow each other.
        test::setModified(path, baseTime.addSecs(5));
        return written;
    }

    // The order of these members matters: path, folder and url are computed from dir, and library
    // takes loader. In destruction the order is reversed, so the library goes before the files are
    // deleted.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("growing.mp4"));
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    const QUrl url = QUrl::fromLocalFile(path);
    std::shared_ptr<test::CountingLoader> loader = std::make_shared<test::CountingLoader>();
    RecordingsLibrary library{ loader };
};

} // namespace

TEST(RecordingsLibrary, AFileThatChangedSinceItsThumbnailIsLoadedAgain)
{
    // A recording listed while it is still being written must not keep its partial length.
    GrowingRecording growing;
    // The tuple holds references, so these names stand for the fixture's own members; nothing is
    // copied.
    auto [loader, library, folder, url] = std::tie(growing.loader, growing.library, growing.folder, growing.url);
    library.refresh(folder);
    ASSERT_TRUE(loader->waitUntilIdle());
    // The tolerance of 0.05 seconds is one and a half frames at 30 per second, far less than the
    // gap between the two lengths.
    EXPECT_NEAR(library.durations().value(url), 0.5, 0.05);

    ASSERT_TRUE(growing.grow());
    library.refresh(folder);
    EXPECT_EQ(loader->started(), 2);
    ASSERT_TRUE(loader->waitUntilIdle());
    EXPECT_NEAR(library.durations().value(url), 2.0, 0.05);
    // The reloaded thumbnail now belongs to the file's new state, so a third refresh has no reason
    // to load.
    library.refresh(folder);
    EXPECT_EQ(loader->started(), 2);
}

TEST(RecordingsLibrary, ARefreshWhileALoadIsPendingStartsNoSecondOne)
{
    QTemporaryDir dir;
    for (const char* name : { "a.mp4", "b.mp4", "c.mp4" })
        ASSERT_TRUE(test::writeMovie(dir.filePath(QLatin1String(name))));
    test::writeFile(dir.filePath(QStringLiteral("broken.mp4")), "not a movie", baseTime);
    auto loader = std::make_shared<test::CountingLoader>();
    RecordingsLibrary library(loader);
    const QUrl folder = QUrl::fromLocalFile(dir.path());

    // Results arrive through the event loop, so every load is still pending here.
    for (int i = 0; i < 200; ++i)
        library.refresh(folder);
    // Four files, one load each, despite 200 refreshes: a pending load stands for its file until
    // its result is delivered.
    EXPECT_EQ(loader->started(), 4);
    ASSERT_TRUE(loader->waitUntilIdle());
    EXPECT_EQ(library.thumbnails().size(), 3);
    EXPECT_EQ(library.durations().size(), 3);

    // Once its load has ended, the file without a thumbnail is tried again.
    library.refresh(folder);
    // The three movies have their thumbnails, so only broken.mp4 adds a load: 4 + 1 = 5.
    EXPECT_EQ(loader->started(), 5);
    ASSERT_TRUE(loader->waitUntilIdle());
}

TEST(RecordingsLibrary, AFileThatChangedWhileItsLoadWasPendingIsLoadedAgainAfterIt)
{
    GrowingRecording growing;
    auto [loader, library, folder, url] = std::tie(growing.loader, growing.library, growing.folder, growing.url);
    library.refresh(folder);

    ASSERT_TRUE(growing.grow());
    library.refresh(folder);
    // The first load is still pending, so the refresh may only take note of the change; the second
    // load has to wait for the first to end.
    EXPECT_EQ(loader->started(), 1);
    // Nobody calls refresh here, so the library itself must start the second load. Both counts are
    // compared with 2, since equal counts alone could also mean that just the first load had
    // ended.
    ASSERT_TRUE(
        test::waitUntil([&] { return loader->started() == 2 && loader->finished() == 2; }, std::chrono::seconds(30)));
    // The length must come from the second load; a result of the first that was kept could still
    // say half a second.
    EXPECT_NEAR(library.durations().value(url), 2.0, 0.05);
    ASSERT_TRUE(library.thumbnails().contains(url));
    library.refresh(folder);
    EXPECT_EQ(loader->started(), 2);
}

// GLib reads the home and the data home once per process, before any case runs. So each
// trash case runs again in a child of this test binary, whose environment names a home of its
// own from the start: the Trash is the case's own, and no case reaches the real one.
constexpr const char* ownHomeVariable = "PIXMOTH_TRASH_TEST_HOME";

// Each case starts with inOwnProcess and returns at once when that is false. The body below it
// therefore runs only in the child, where home and folder are set.
class TrashTest : public ::testing::Test {
protected:
    // Where the child finds its data home: in a folder inside its home, through the default
    // because the variable is unset, or at a path that cannot be created.
    enum class DataHome { inHome, unset, underAFile };

    // In the test run: runs this case in a child and checks that it passed; false. In the
    // child: true, with `home` and `folder` set up.
    bool inOwnProcess(DataHome dataHome = DataHome::inHome)
    {
        // The variable is set only for the child, so its presence tells the two runs apart and
        // keeps the child from starting another one.
        if (const QByteArray own = qgetenv(ownHomeVariable); !own.isEmpty()) {
            home = QFile::decodeName(own);
            folder = home + QStringLiteral("/Videos/Pixmoth Mirror");
            return true;
        }
        // Belongs to the parent and lasts until this function returns, after the wait for the
        // child; the child works inside it but does not remove it.
        QTemporaryDir dir;
        EXPECT_TRUE(dir.isValid());
        EXPECT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Videos/Pixmoth Mirror"))));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(ownHomeVariable), dir.path());
        environment.insert(QStringLiteral("HOME"), dir.path());
        // Removed in every mode, so that a value from the user's session cannot lead the child to
        // the real Trash.
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        if (dataHome == DataHome::inHome)
            environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        if (dataHome == DataHome::underAFile) {
            test::writeFile(dir.filePath(QStringLiteral("file")), "not a folder", baseTime);
            // A path below a regular file cannot be created, not even by root, which makes this
            // failure more dependable than one based on permissions.
            environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("file/data")));
        }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter names exactly the running case, so the child executes this one body and
        // nothing else of the binary.
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name()) });
        EXPECT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // The exit code is not enough: GoogleTest also exits with 0 when a filter matches no test.
        // This line appears only if one test really ran and passed.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << output.toStdString();
        return false;
    }

    // The trash folder is given relative to the home: "data/Trash" and "take.mp4" give
    // home/data/Trash/files/take.mp4. The files and info subfolders are the layout of the
    // freedesktop.org Trash specification.
    QString trashed(const QString& trash, const QString& name) const
    {
        return home + QLatin1Char('/') + trash + QStringLiteral("/files/") + name;
    }
    QString trashInfo(const QString& trash, const QString& name) const
    {
        return home + QLatin1Char('/') + trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
    }

    // Both stay empty in the parent run.
    QString home;
    QString folder;
};

TEST_F(TrashTest, TrashMovesTheFileAndDropsTheRecordAndBothEntries)
{
    if (!inOwnProcess())
        return;
    const QString path = folder + QStringLiteral("/take.mp4");
    ASSERT_TRUE(test::writeMovie(path));
    // take.mp4 keeps the time at which it was written, which is later than the base time, so it
    // comes first and is the record picked below.
    test::writeFile(folder + QStringLiteral("/other.mp4"), "data", baseTime);
    auto loader = std::make_shared<test::CountingLoader>();
    RecordingsLibrary library(loader);
    library.refresh(QUrl::fromLocalFile(folder));
    ASSERT_TRUE(loader->waitUntilIdle());
    // A copy, because the list's own record is gone after the call while its URL is still needed
    // for the checks.
    const Recording take = library.items().front();
    ASSERT_EQ(take.url.fileName(), QStringLiteral("take.mp4"));
    ASSERT_TRUE(library.thumbnails().contains(take.url));
    ASSERT_TRUE(library.durations().contains(take.url));

    // The spies are created after the loads have ended, so each counts only what the trashing
    // itself emits.
    QSignalSpy items(&library, &RecordingsLibrary::itemsChanged);
    QSignalSpy thumbnails(&library, &RecordingsLibrary::thumbnailsChanged);
    QSignalSpy durations(&library, &RecordingsLibrary::durationsChanged);
    library.trash(take);

    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(trashed(QStringLiteral("data/Trash"), QStringLiteral("take.mp4"))));
    // The info file is what lets the desktop's Trash put the file back.
    QFile info(trashInfo(QStringLiteral("data/Trash"), QStringLiteral("take.mp4")));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QByteArray infoText = info.readAll();
    // Only the end of the path is compared: the specification stores it percent-encoded, and the
    // folder's name contains a space.
    EXPECT_TRUE(infoText.contains("Path=") && infoText.contains("/take.mp4\n")) << infoText.constData();
    EXPECT_TRUE(infoText.contains("DeletionDate=")) << infoText.constData();
    EXPECT_EQ(namesOf(library.items()), QStringList{ QStringLiteral("other.mp4") });
    EXPECT_FALSE(library.thumbnails().contains(take.url));
    EXPECT_FALSE(library.durations().contains(take.url));
    EXPECT_EQ(items.count(), 1);
    EXPECT_EQ(thumbnails.count(), 1);
    EXPECT_EQ(durations.count(), 1);
    EXPECT_EQ(library.listModel()->rowCount(), 1);

    // A new scan must agree with the removal, so the record does not come back.
    library.refresh(QUrl::fromLocalFile(folder));
    EXPECT_EQ(namesOf(library.items()), QStringList{ QStringLiteral("other.mp4") });
}

TEST_F(TrashTest, WithoutADataFolderTheTrashIsMadeInTheHome)
{
    if (!inOwnProcess(DataHome::unset))
        return;
    // Makes sure that the Trash found below was created by this call, parent folders included.
    ASSERT_FALSE(QFile::exists(home + QStringLiteral("/.local")));
    test::writeFile(folder + QStringLiteral("/take.mp4"), "data", baseTime);
    RecordingsLibrary library(std::make_shared<test::CountingLoader>());
    library.refresh(QUrl::fromLocalFile(folder));
    ASSERT_EQ(library.count(), 1);
    library.trash(library.items().front());
    EXPECT_EQ(library.count(), 0);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/take.mp4")));
    EXPECT_TRUE(QFile::exists(trashed(QStringLiteral(".local/share/Trash"), QStringLiteral("take.mp4"))));
    EXPECT_TRUE(QFile::exists(trashInfo(QStringLiteral(".local/share/Trash"), QStringLiteral("take.mp4"))));
}

TEST_F(TrashTest, AFileThatCannotBeMovedKeepsItsRecordAndTheReasonIsPrinted)
{
    // The data home lies under a regular file, so no Trash folder can be made.
    if (!inOwnProcess(DataHome::underAFile))
        return;
    const QString path = folder + QStringLiteral("/take.mp4");
    ASSERT_TRUE(test::writeMovie(path));
    auto loader = std::make_shared<test::CountingLoader>();
    RecordingsLibrary library(loader);
    library.refresh(QUrl::fromLocalFile(folder));
    ASSERT_TRUE(loader->waitUntilIdle());
    const Recording take = library.items().front();

    test::StdoutCapture output;
    QSignalSpy items(&library, &RecordingsLibrary::itemsChanged);
    library.trash(take);
    const QString printed = output.take();
    // Only the beginning is fixed; the reason after the colon comes from the system and can
    // differ.
    EXPECT_TRUE(printed.startsWith(QStringLiteral("[Library] Cannot move ") + path + QStringLiteral(" to the Trash: ")))
        << printed.toStdString();
    EXPECT_EQ(printed.count(QLatin1Char('\n')), 1) << printed.toStdString();
    EXPECT_TRUE(QFile::exists(path));
    // The failed move must leave everything as it was: file, record, thumbnail and duration, with
    // no signal to the views.
    EXPECT_EQ(library.items(), QList<Recording>{ take });
    EXPECT_TRUE(library.thumbnails().contains(take.url));
    EXPECT_TRUE(library.durations().contains(take.url));
    EXPECT_EQ(items.count(), 0);
}

TEST_F(TrashTest, OnlyAListedRecordLeavesTheList)
{
    if (!inOwnProcess())
        return;
    test::writeFile(folder + QStringLiteral("/a.mp4"), "data", baseTime.addSecs(2));
    test::writeFile(folder + QStringLiteral("/b.mp4"), "data", baseTime.addSecs(1));
    RecordingsLibrary library(std::make_shared<test::CountingLoader>());
    library.refresh(QUrl::fromLocalFile(folder));
    ASSERT_EQ(library.count(), 2);

    // The record's size no longer matches the listing: the file goes, no record is removed.
    Recording stale = library.items().front();
    stale.size += 1;
    library.trash(stale);
    EXPECT_EQ(library.count(), 2);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/a.mp4")));

    // The file is gone already, so this move fails and the record stays until the next refresh.
    library.trash(library.items().front());
    EXPECT_EQ(namesOf(library.items()), (QStringList{ QStringLiteral("a.mp4"), QStringLiteral("b.mp4") }));

    // Views trash by URL, and only listed files.
    library.trashURL(QUrl::fromLocalFile(folder + QStringLiteral("/unlisted.mp4")));
    EXPECT_EQ(library.count(), 2);
    library.trashURL(QUrl::fromLocalFile(folder + QStringLiteral("/b.mp4")));
    EXPECT_EQ(namesOf(library.items()), QStringList{ QStringLiteral("a.mp4") });
    EXPECT_TRUE(QFile::exists(trashed(QStringLiteral("data/Trash"), QStringLiteral("b.mp4"))));
    // The leftover record of a.mp4 disappears only now, when the scan no longer finds its file.
    library.refresh(QUrl::fromLocalFile(folder));
    EXPECT_EQ(library.count(), 0);
}

// Views keep their selection and scroll position only if rows are inserted, moved and removed one
// by one, so a refresh must never reset the model.
TEST(RecordingListModel, RowsFollowTheItemsByURLWithoutResets)
{
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QLatin1String(name)); };
    const auto url = [&](const char* name) { return QUrl::fromLocalFile(path(name)); };
    // Size and date rise together, so the first listing is three, two, one, and each size
    // identifies its file. The contents are no movies, so their loads end without a duration or a
    // thumbnail.
    test::writeFile(path("one.mp4"), "1", baseTime.addSecs(1));
    test::writeFile(path("two.mp4"), "22", baseTime.addSecs(2));
    test::writeFile(path("three.mp4"), "333", baseTime.addSecs(3));
    auto loader = std::make_shared<test::CountingLoader>();
    RecordingsLibrary library(loader);
    RecordingListModel& model = *library.listModel();
    // Checks every change the model announces against its actual rows, and aborts the test at the
    // first contradiction.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    const QUrl folder = QUrl::fromLocalFile(dir.path());
    library.refresh(folder);
    ASSERT_TRUE(loader->waitUntilIdle());
    ASSERT_EQ(inserts.count(), 1); // one block of three rows
    const QHash<int, QByteArray> roles = model.roleNames();
    EXPECT_EQ(model.data(model.index(0), RecordingListModel::UrlRole).toUrl(), url("three.mp4"));
    EXPECT_EQ(model.data(model.index(0), RecordingListModel::NameRole).toString(), QStringLiteral("three.mp4"));
    EXPECT_EQ(model.data(model.index(0), RecordingListModel::BaseNameRole).toString(), QStringLiteral("three"));
    EXPECT_EQ(model.data(model.index(0), RecordingListModel::SizeRole).toLongLong(), 3);
    EXPECT_EQ(model.data(model.index(0), RecordingListModel::DateRole).toDateTime(), baseTime.addSecs(3));
    EXPECT_FALSE(model.data(model.index(0), RecordingListModel::HasDurationRole).toBool());
    EXPECT_TRUE(model.data(model.index(0), RecordingListModel::ThumbnailSourceRole).toUrl().isEmpty());
    for (const char* name :
        { "url", "name", "date", "size", "duration", "hasDuration", "thumbnailSource", "hasThumbnail", "baseName" })
        EXPECT_TRUE(roles.values().contains(name)) << name;

    // Persistent indexes are adjusted by the model's own insert, remove and move notices, so they
    // show whether the same row was carried along or a new one put in its place.
    QPersistentModelIndex two = model.index(1);
    QPersistentModelIndex one = model.index(2);
    inserts.clear();

    // A newer file arrives, "three" goes, "one" gets newer than "two".
    test::writeFile(path("four.mp4"), "4444", baseTime.addSecs(4));
    QFile::remove(path("three.mp4"));
    test::setModified(path("one.mp4"), baseTime.addSecs(3));
    changes.clear();
    library.refresh(folder);
    ASSERT_TRUE(loader->waitUntilIdle());
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removes.count(), 1);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(moves.count(), 1);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0), RecordingListModel::UrlRole).toUrl(), url("four.mp4"));
    EXPECT_EQ(one.row(), 1);
    EXPECT_EQ(two.row(), 2);
    EXPECT_EQ(one.data(RecordingListModel::DateRole).toDateTime(), baseTime.addSecs(3));
    EXPECT_EQ(two.data(RecordingListModel::UrlRole).toUrl(), url("two.mp4"));
    // Only "one" changed its date; the others' rows saw no date or size change.
    int dateChanges = 0;
    for (const QList<QVariant>& change : std::as_const(changes)) {
        // The arguments of dataChanged are the first index, the last index and the list of changed
        // roles.
        const auto changedRoles = change.at(2).value<QList<int>>();
        if (changedRoles.contains(RecordingListModel::DateRole)) {
            ++dateChanges;
            EXPECT_EQ(change.at(0).toModelIndex(), QModelIndex(one));
        }
    }
    EXPECT_EQ(dateChanges, 1);

    // An unchanged folder moves nothing.
    inserts.clear();
    removes.clear();
    moves.clear();
    changes.clear();
    // The files without a thumbnail are loaded again here, and fail again; that must not touch the
    // rows either.
    library.refresh(folder);
    ASSERT_TRUE(loader->waitUntilIdle());
    EXPECT_EQ(inserts.count() + removes.count() + moves.count() + changes.count(), 0);
}

TEST(RecordingListModel, DetailsArriveAsChangesOfTheirRowOnly)
{
    QTemporaryDir dir;
    // Ten seconds newer than the movie, so the broken file takes row 0 and the movie row 1.
    test::writeFile(dir.filePath(QStringLiteral("broken.mp4")), "no movie", baseTime.addSecs(10));
    const QString moviePath = dir.filePath(QStringLiteral("movie.mp4"));
    ASSERT_TRUE(test::writeMovie(moviePath));
    test::setModified(moviePath, baseTime);
    auto loader = std::make_shared<test::CountingLoader>();
    RecordingsLibrary library(loader);
    RecordingListModel& model = *library.listModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    library.refresh(QUrl::fromLocalFile(dir.path()));
    // Created after the refresh, so it sees only the changes brought by the finished loads. This
    // works because results cannot arrive before the event loop runs.
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(loader->waitUntilIdle());

    // The broken file must not announce any change, so both signals belong to the movie.
    ASSERT_EQ(changes.count(), 2); // duration, then thumbnail, both of row 1
    for (const QList<QVariant>& change : std::as_const(changes))
        EXPECT_EQ(change.at(0).toModelIndex().row(), 1);
    const QModelIndex movie = model.index(1);
    EXPECT_TRUE(movie.data(RecordingListModel::HasDurationRole).toBool());
    // The default recipe has 30 frames at 30 per second, which is one second.
    EXPECT_NEAR(movie.data(RecordingListModel::DurationRole).toDouble(), 1.0, 0.05);
    const QUrl source = movie.data(RecordingListModel::ThumbnailSourceRole).toUrl();
    EXPECT_EQ(source.scheme(), QStringLiteral("image"));
    EXPECT_EQ(source.host(), QStringLiteral("thumbnails"));
    EXPECT_TRUE(movie.data(RecordingListModel::HasThumbnailRole).toBool());
    EXPECT_FALSE(model.index(0).data(RecordingListModel::HasThumbnailRole).toBool());

    // Trashing a file drops its thumbnail source with it.
    library.trash(library.items().at(1));
    EXPECT_EQ(model.rowCount(), 1);
}

} // namespace
