/*
 * Checks which folder recordings are saved to and how that choice survives a restart. Tests either
 * write a bookmark into the settings file or pick a folder on a live engine, then compare what the
 * engine reports with what is stored and what exists on disk. Restoring happens while an engine is
 * built, so stored bytes must be in place before makeEngine(). Tests that record call mirror()
 * first, and those that record twice end the first recording with stop(), finishRecording() on the
 * scripted output and a wait for idle. The last test exercises the bookmark functions without an
 * engine.
 */
#include "support/RecordingTest.h"
#include "recording/FolderBookmark.h"

#include <QSignalSpy>
#include <sys/stat.h>

using namespace pixmoth;
using namespace pixmoth::recording;
using namespace pixmoth::test;

namespace {

class SaveDirectoryTest : public RecordingTest {
protected:
    // Uses EXPECT because the fatal ASSERT macros need a function returning void; a failure is
    // reported and the path is still returned.
    QString makeFolder(const QString& name)
    {
        const QString path = home.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    // Puts a pick into the settings without an engine, as if a previous run had left it. The
    // folder must exist, since no bookmark is made for a missing one.
    void storeBookmarkOf(const QString& path)
    {
        const auto bookmark = makeFolderBookmark(QUrl::fromLocalFile(path));
        ASSERT_TRUE(bookmark.has_value());
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QLatin1String(RecordingEngine::saveBookmarkKey), *bookmark);
    }

    void storeBytes(const QByteArray& bytes)
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QLatin1String(RecordingEngine::saveBookmarkKey), bytes);
    }

    bool hasStoredBookmark() const
    {
        return storedSettings().contains(QLatin1String(RecordingEngine::saveBookmarkKey));
    }
    QByteArray storedBookmark() const
    {
        return storedSettings().value(QLatin1String(RecordingEngine::saveBookmarkKey)).toByteArray();
    }

    // The engine reports folders with a trailing slash, even when they were picked without one,
    // and QUrl equality tells the two forms apart.
    static QUrl folderURL(const QString& path) { return QUrl::fromLocalFile(path + QLatin1Char('/')); }
};

} // namespace

TEST_F(SaveDirectoryTest, FirstStartUsesAndCreatesTheDefaultFolder)
{
    // Makes sure the folder found later was created by the engine and not by the fixture.
    ASSERT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Videos"))));
    engine = makeEngine();
    EXPECT_EQ(engine->saveDirectory(), folderURL(home.defaultFolder()));
    EXPECT_EQ(engine->defaultSaveDirectory(), folderURL(home.defaultFolder()));
    EXPECT_TRUE(engine->usesDefaultSaveDirectory());
    EXPECT_TRUE(QFileInfo(home.defaultFolder()).isDir());
    EXPECT_FALSE(hasStoredBookmark());
}

TEST_F(SaveDirectoryTest, DefaultFollowsTheXdgVideosFolder)
{
    // QFile does not create parent folders, and the file has to be complete before the engine is
    // built. With this entry, $HOME/Filme replaces Videos as the parent of the default folder.
    QDir().mkpath(home.filePath(QStringLiteral(".config")));
    QFile dirs(home.filePath(QStringLiteral(".config/user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    dirs.close();
    engine = makeEngine();
    EXPECT_EQ(engine->saveDirectory(), folderURL(home.filePath(QStringLiteral("Filme/Pixmoth Mirror"))));
}

TEST_F(SaveDirectoryTest, AValidBookmarkIsRestored)
{
    const QString picked = makeFolder(QStringLiteral("Picked"));
    storeBookmarkOf(picked);

    engine = makeEngine();
    EXPECT_EQ(engine->saveDirectory(), folderURL(picked));
    EXPECT_FALSE(engine->usesDefaultSaveDirectory());
    // Restoring a pick must not leave an unused default folder behind.
    EXPECT_FALSE(QFileInfo::exists(home.defaultFolder()));
    EXPECT_TRUE(hasStoredBookmark());
}

TEST_F(SaveDirectoryTest, AFolderReplacedAtTheSamePathIsStillThePickedFolder)
{
    const QString picked = makeFolder(QStringLiteral("Picked"));
    storeBookmarkOf(picked);
    const QString other = makeFolder(QStringLiteral("Other"));
    ASSERT_TRUE(QDir(picked).removeRecursively());
    // The path now leads to a different directory than the one bookmarked. The pick is still
    // honoured, so a bookmark stands for a path and not for one directory on disk.
    ASSERT_TRUE(QDir().rename(other, picked));

    engine = makeEngine();
    EXPECT_EQ(engine->saveDirectory(), folderURL(picked));
    EXPECT_TRUE(hasStoredBookmark());
}

TEST_F(SaveDirectoryTest, AMissingPickedFolderIsKeptAndUsedAgainWhenItIsBack)
{
    const QString picked = makeFolder(QStringLiteral("Drive/Picked"));
    storeBookmarkOf(picked);
    const QByteArray bytes = storedBookmark();
    // Removing the parent as well imitates an unplugged drive: neither the picked folder nor the
    // place it was in exists.
    ASSERT_TRUE(QDir(home.filePath(QStringLiteral("Drive"))).removeRecursively());

    // Has to be in place before the engine is built, because the message is printed during
    // construction.
    StdoutCapture printed;
    engine = makeEngine();
    // This run writes into the default folder; the choice stays stored and is not recreated.
    EXPECT_EQ(engine->saveDirectory(), folderURL(home.defaultFolder()));
    EXPECT_EQ(engine->awaitedSaveDirectory(), std::optional<QUrl>(folderURL(picked)));
    // The fallback must leave the entry untouched byte for byte, or the pick could not be found
    // again later.
    EXPECT_EQ(storedBookmark(), bytes);
    EXPECT_FALSE(QFileInfo::exists(picked));
    const QStringList lines = printed.take().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines[0],
        QStringLiteral("[Recording] The save folder %1/ is not available; recordings go to %2/ until it is back")
            .arg(picked, home.defaultFolder()));

    mirror(QStringLiteral("Phone"));
    StartResult result = engine->start();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(QFileInfo(result.url->toLocalFile()).path(), home.defaultFolder());
    // Starting a recording must not recreate the missing folder either; that would write into the
    // spot where the drive belongs.
    EXPECT_FALSE(QFileInfo::exists(picked));
    engine->stop();
    output().finishRecording();
    // stop() alone does not finish the recording. The scripted output has to report its end before
    // the engine goes idle and can start again.
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == RecordingEngine::Phase::idle; }));

    // The drive is back: the next recording goes into the picked folder.
    ASSERT_TRUE(QDir().mkpath(picked));
    // Created after the fallback, so the single signal counted below is the switch back to the
    // picked folder during start().
    QSignalSpy changed(engine.get(), &RecordingEngine::saveDirectoryChanged);
    // File names carry the clock's time, so it is moved on between recordings.
    clock->advance(2);
    result = engine->start();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(QFileInfo(result.url->toLocalFile()).path(), picked);
    EXPECT_EQ(engine->saveDirectory(), folderURL(picked));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(engine->awaitedSaveDirectory().has_value());
    EXPECT_EQ(storedBookmark(), bytes);

    // And it is what the next run restores.
    engine->stop();
    output().finishRecording();
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == RecordingEngine::Phase::idle; }));
    // Builds a second engine over the same settings file while the first one still exists.
    EXPECT_EQ(makeEngine()->saveDirectory(), folderURL(picked));
}

TEST_F(SaveDirectoryTest, AnUnreadableBookmarkFallsBackToTheDefaultAndIsRemoved)
{
    // The second value is well-formed JSON with a relative path, so being parseable is not enough.
    // Each round stores its bytes afresh because the engine of the round before removed the entry.
    for (const QByteArray& bytes :
        { QByteArrayLiteral("\x01\x02garbage"), QByteArrayLiteral("{\"path\":\"relative\"}") }) {
        SCOPED_TRACE(bytes.toStdString());
        storeBytes(bytes);
        const auto restored = makeEngine();
        EXPECT_EQ(restored->saveDirectory(), folderURL(home.defaultFolder()));
        EXPECT_FALSE(hasStoredBookmark());
        EXPECT_TRUE(QFileInfo(home.defaultFolder()).isDir());
    }
}

TEST_F(SaveDirectoryTest, PickingAndRePickingMovesTheStoredBytes)
{
    engine = makeEngine();
    const QString a = makeFolder(QStringLiteral("A"));
    const QString b = makeFolder(QStringLiteral("B"));
    QSignalSpy changed(engine.get(), &RecordingEngine::saveDirectoryChanged);

    engine->setSaveDirectory(QUrl::fromLocalFile(a));
    EXPECT_EQ(engine->saveDirectory(), folderURL(a));
    // Compares with the optional itself, so a failed bookmark would not match. It also relies on
    // the same folder giving the same bytes on every call.
    EXPECT_EQ(storedBookmark(), makeFolderBookmark(QUrl::fromLocalFile(a)));

    engine->setSaveDirectory(QUrl::fromLocalFile(b));
    EXPECT_EQ(engine->saveDirectory(), folderURL(b));
    EXPECT_EQ(storedBookmark(), makeFolderBookmark(QUrl::fromLocalFile(b)));
    EXPECT_EQ(changed.count(), 2);

    // The next launch finds the pick again.
    const auto relaunched = makeEngine();
    EXPECT_EQ(relaunched->saveDirectory(), folderURL(b));
}

TEST_F(SaveDirectoryTest, AFolderThatCannotBeBookmarkedChangesNothing)
{
    engine = makeEngine();
    const QString a = makeFolder(QStringLiteral("A"));
    engine->setSaveDirectory(QUrl::fromLocalFile(a));
    const QByteArray stored = storedBookmark();
    QSignalSpy changed(engine.get(), &RecordingEngine::saveDirectoryChanged);

    // Two kinds of refusal: a local folder that does not exist, and a URL that is not a local
    // file. Neither may disturb the earlier pick or emit a signal.
    engine->setSaveDirectory(QUrl::fromLocalFile(home.filePath(QStringLiteral("Missing"))));
    engine->setSaveDirectory(QUrl(QStringLiteral("https://example.com/folder")));
    EXPECT_EQ(engine->saveDirectory(), folderURL(a));
    EXPECT_EQ(storedBookmark(), stored);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(SaveDirectoryTest, ResetRemovesTheEntryAndRecreatesTheDefault)
{
    engine = makeEngine();
    const QString a = makeFolder(QStringLiteral("A"));
    engine->setSaveDirectory(QUrl::fromLocalFile(a));
    // Building the engine already created the default folder, so it is deleted here to show that
    // the reset makes it again.
    ASSERT_TRUE(QDir(home.defaultFolder()).removeRecursively());

    engine->resetSaveDirectory();
    EXPECT_EQ(engine->saveDirectory(), folderURL(home.defaultFolder()));
    EXPECT_FALSE(hasStoredBookmark());
    EXPECT_TRUE(QFileInfo(home.defaultFolder()).isDir());

    // Again while on the default: observers still hear of it.
    QSignalSpy changed(engine.get(), &RecordingEngine::saveDirectoryChanged);
    engine->resetSaveDirectory();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SaveDirectoryTest, PickingTheDefaultFolderIsStoredAsAPick)
{
    engine = makeEngine();
    // However the folder dialog writes it, the default is the default.
    for (const QString& path : { home.defaultFolder(), home.defaultFolder() + QLatin1Char('/'),
             home.filePath(QStringLiteral("Videos/./Pixmoth Mirror")) }) {
        SCOPED_TRACE(path.toStdString());
        engine->setSaveDirectory(QUrl::fromLocalFile(path));
        // A stored entry and use of the default are independent: the entry records that a pick was
        // made, while usesDefaultSaveDirectory() compares locations. The spelling with "/./"
        // therefore counts as the default too.
        EXPECT_TRUE(hasStoredBookmark());
        EXPECT_TRUE(engine->usesDefaultSaveDirectory());
    }

    const QString a = makeFolder(QStringLiteral("A"));
    engine->setSaveDirectory(QUrl::fromLocalFile(a));
    EXPECT_EQ(engine->saveDirectory(), folderURL(a));
    EXPECT_FALSE(engine->usesDefaultSaveDirectory());
}

TEST_F(SaveDirectoryTest, RecordingsGoIntoThePickedFolder)
{
    const QString a = makeFolder(QStringLiteral("A"));
    // Also creates the engine, so it has to come before the pick.
    mirror(QStringLiteral("Phone"));
    engine->setSaveDirectory(QUrl::fromLocalFile(a));
    const StartResult result = engine->start();
    ASSERT_TRUE(result.ok());
    // The name is made of the device name and the manual clock's starting time, with dots between
    // hours, minutes and seconds.
    EXPECT_EQ(result.url->toLocalFile(), a + QStringLiteral("/Phone 2025-01-31 at 14.05.09.mp4"));
}

// The umask of a test, restored when it ends.
class Umask {
public:
    // umask() sets the new mask and returns the old one, so one call both saves and replaces it.
    // The mask belongs to the whole process, hence the restore in the destructor.
    explicit Umask(mode_t mask)
        : m_saved(::umask(mask))
    {
    }
    ~Umask() { ::umask(m_saved); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_saved;
};

mode_t modeOf(const QString& path)
{
    struct stat info = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // Drops the file type and keeps the permission bits with setuid, setgid and sticky: a
    // directory's 040755 becomes 0755. If stat fails, the zeroed struct gives 0.
    return info.st_mode & 07777;
}

TEST_F(SaveDirectoryTest, FoldersTheAppMakesAreTheOwnersAlonePickedOnesKeepTheirMode)
{
    // Under this mask a plain mkdir with 0777 gives 0755, so the 0700 expected below has to come
    // from the app itself. It is set before the engine is built because that creates the folder.
    const Umask open(022);
    engine = makeEngine();
    EXPECT_EQ(modeOf(home.defaultFolder()), mode_t(0700));

    // Made again at the next start when it went away, just as private.
    ASSERT_TRUE(QDir(home.defaultFolder()).removeRecursively());
    mirror(QStringLiteral("Phone"));
    ASSERT_TRUE(engine->start().ok());
    EXPECT_EQ(modeOf(home.defaultFolder()), mode_t(0700));
    engine->stop();
    output().finishRecording();
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == RecordingEngine::Phase::idle; }));

    const QString shared = makeFolder(QStringLiteral("Shared"));
    // Sets the mode explicitly so that the expectation does not hang on how the folder was
    // created.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    engine->setSaveDirectory(QUrl::fromLocalFile(shared));
    clock->advance(1);
    ASSERT_TRUE(engine->start().ok());
    EXPECT_EQ(modeOf(shared), mode_t(0755));
}

TEST(FolderBookmark, ResolvesToTheCanonicalPathWhateverFolderIsThere)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("Real"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, dir.filePath(QStringLiteral("Link"))));
    // Taken while the folder exists, because canonicalFilePath() is empty for a missing one. It
    // also resolves links in the temporary path itself, which would otherwise break the
    // comparison.
    const QUrl canonical = QUrl::fromLocalFile(QFileInfo(real).canonicalFilePath() + QLatin1Char('/'));

    // The link is resolved when the bookmark is made or read, so the result names the real folder
    // and not the link.
    const auto viaLink = makeFolderBookmark(QUrl::fromLocalFile(dir.filePath(QStringLiteral("Link"))));
    ASSERT_TRUE(viaLink.has_value());
    const auto resolved = resolveFolderBookmark(*viaLink);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->folder, canonical);
    EXPECT_TRUE(resolved->available);

    const QString other = dir.filePath(QStringLiteral("Other"));
    ASSERT_TRUE(QDir().mkpath(other));
    // Puts another directory at the same path; the bookmark made earlier has to resolve to it as
    // available.
    ASSERT_TRUE(QDir(real).removeRecursively());
    ASSERT_TRUE(QDir().rename(other, real));
    const auto replaced = resolveFolderBookmark(*viaLink);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(replaced->folder, canonical);
    EXPECT_TRUE(replaced->available);

    ASSERT_TRUE(QDir(real).removeRecursively());
    // A missing folder still resolves, with its path and available set to false. That is how the
    // engine's tests can expect an awaited folder, whereas unreadable bytes give no result at all.
    const auto missing = resolveFolderBookmark(*viaLink);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->folder, canonical);
    EXPECT_FALSE(missing->available);
    // Making a bookmark needs the folder to be there, unlike resolving one.
    EXPECT_FALSE(makeFolderBookmark(QUrl::fromLocalFile(real)).has_value());
    EXPECT_FALSE(resolveFolderBookmark(QByteArray()).has_value());
    // Bytes stored by earlier versions carry more than the path; the path is what counts.
    const auto older = resolveFolderBookmark(QByteArrayLiteral("{\"path\":\"/\",\"device\":\"1\",\"inode\":\"2\"}"));
    ASSERT_TRUE(older.has_value());
    EXPECT_EQ(older->folder, QUrl::fromLocalFile(QStringLiteral("/")));
    EXPECT_TRUE(older->available);
}
