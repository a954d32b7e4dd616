/*
 * Pins down the rules that turn state into the window's wording and enabled flags: status line,
 * device card, studio host, reset entry, record command and folder paths. Most are tables over
 * plain functions that take all their state as arguments. The path tests build real folders and
 * links under a temporary root, since shortening a path has to follow symbolic links. The last
 * test goes through TextFormat, which supplies the home folder itself.
 */
#include "ui/TextFormat.h"
#include "ui/ViewText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pixmoth::ui {
namespace {

using Phase = recording::RecordingEngine::Phase;

TEST(WindowRules, StatusLineFollowsTheEngineThenTheCapture)
{
    // The phase decides first. The running flag matters only when idle, and the duration only
    // while recording, so 3725.9 seconds reads 62:05 even with capture stopped.
    struct Case {
        Phase phase;
        double duration;
        bool running;
        QString expected;
    };
    const Case cases[] = {
        { Phase::recording, 65.2, true, QStringLiteral("Recording \u00b7 1:05") },
        { Phase::recording, 0, true, QStringLiteral("Recording \u00b7 0:00") },
        { Phase::recording, 3725.9, false, QStringLiteral("Recording \u00b7 62:05") },
        { Phase::finishing, 12, true, QStringLiteral("Saving the recording\u2026") },
        { Phase::finishing, 12, false, QStringLiteral("Saving the recording\u2026") },
        { Phase::idle, 12, true, QStringLiteral("Mirroring") },
        { Phase::idle, 0, false, QStringLiteral("Waiting for a device") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statusLine(c.phase, c.duration, c.running), c.expected) << c.expected.toStdString();
        // Finishing is not red, although the recording is still being saved.
        EXPECT_EQ(statusLineInRed(c.phase), c.phase == Phase::recording);
    }
}

TEST(WindowRules, DeviceCardRows)
{
    EXPECT_EQ(deviceModelText(QStringLiteral("Studio Phone")), QStringLiteral("Studio Phone"));
    EXPECT_EQ(deviceModelText(QString()), QStringLiteral("\u2014"));

    // Each side is cut to a whole number, so 2532.99 becomes 2532. The dash stands for a size with
    // both sides zero; one side at zero is still printed, so a check for any empty side would
    // break the last two rows.
    const std::pair<QSizeF, QString> screens[] = {
        { QSizeF(1170, 2532), QStringLiteral("1170 \u00d7 2532") },
        { QSizeF(1170.9, 2532.99), QStringLiteral("1170 \u00d7 2532") },
        { QSizeF(0, 0), QStringLiteral("\u2014") },
        { QSizeF(0, 844), QStringLiteral("0 \u00d7 844") },
        { QSizeF(390, 0.5), QStringLiteral("390 \u00d7 0") },
    };
    for (const auto& [size, expected] : screens)
        EXPECT_EQ(screenSizeText(size), expected) << expected.toStdString();

    // A rate below 1 gives no text at all, rather than "0 Hz".
    const std::pair<double, std::optional<QString>> rates[] = {
        { 0, std::nullopt },
        { 0.5, std::nullopt },
        { 1, QStringLiteral("1 Hz") },
        { 60, QStringLiteral("60 Hz") },
        { 120, QStringLiteral("120 Hz") },
    };
    for (const auto& [rate, expected] : rates)
        EXPECT_EQ(refreshRateText(rate), expected) << rate;
}

TEST(WindowRules, StudioHostLineOnlyForAnotherHost)
{
    const QUrl studio(QStringLiteral("https://studio.pixmoth.app"));
    EXPECT_FALSE(showsStudioHost(QStringLiteral("studio.pixmoth.app"), studio));
    EXPECT_TRUE(showsStudioHost(QStringLiteral("localhost"), studio));
    // Compared as text, not as names.
    EXPECT_TRUE(showsStudioHost(QStringLiteral("STUDIO.pixmoth.app"), studio));
    // A file URL has an empty host, which differs from any named one, so the line shows.
    EXPECT_TRUE(showsStudioHost(QStringLiteral("studio.pixmoth.app"), QUrl(QStringLiteral("file:///studio"))));
}

TEST(WindowRules, ResetEntryOnlyAwayFromTheDefault)
{
    const QUrl fallback = QUrl::fromLocalFile(QStringLiteral("/home/ann/Videos/Pixmoth Mirror/"));
    // The default folder counts as the default with or without its trailing slash. Its parent does
    // not, so the reset entry is enabled there.
    EXPECT_FALSE(resetEntryEnabled(fallback, fallback));
    EXPECT_FALSE(resetEntryEnabled(QUrl::fromLocalFile(QStringLiteral("/home/ann/Videos/Pixmoth Mirror")), fallback));
    EXPECT_TRUE(resetEntryEnabled(QUrl::fromLocalFile(QStringLiteral("/home/ann/Videos")), fallback));
    EXPECT_TRUE(resetEntryEnabled(QUrl::fromLocalFile(QStringLiteral("/media/disk/Takes/")), fallback));
}

TEST(WindowRules, ResetEntryNamesTheDefaultAsTheFooterShowsIt)
{
    const QString home = QStringLiteral("/home/ann");
    // Both spellings must give one title, so the trailing slash cannot leak into the menu.
    for (const QString& folder :
        { QStringLiteral("/home/ann/Videos/Pixmoth Mirror/"), QStringLiteral("/home/ann/Videos/Pixmoth Mirror") }) {
        const QUrl url = QUrl::fromLocalFile(folder);
        EXPECT_EQ(resetEntryTitle(url, home), QStringLiteral("Use ~/Videos/Pixmoth Mirror")) << folder.toStdString();
    }
    const QUrl elsewhere = QUrl::fromLocalFile(QStringLiteral("/srv/takes/"));
    EXPECT_EQ(resetEntryTitle(elsewhere, home), QStringLiteral("Use /srv/takes"));
    // The expected text is built with displayPath, which ties the entry to the same shortening
    // used elsewhere instead of a second copy of the rule.
    EXPECT_EQ(resetEntryTitle(QUrl::fromLocalFile(QStringLiteral("/home/ann/Movies")), home),
        QStringLiteral("Use ") + displayPath(QUrl::fromLocalFile(QStringLiteral("/home/ann/Movies")), home));
}

TEST(WindowRules, RecordCommandTable)
{
    struct Case {
        Phase phase;
        bool running;
        QString title;
        bool enabled;
    };
    // The title follows the phase alone, while enabling also needs running capture. Recording
    // without capture therefore still reads Stop Recording but is disabled, and finishing is back
    // to Start Recording, disabled until the engine is idle.
    const Case cases[] = {
        { Phase::idle, false, QStringLiteral("Start Recording"), false },
        { Phase::idle, true, QStringLiteral("Start Recording"), true },
        { Phase::recording, true, QStringLiteral("Stop Recording"), true },
        { Phase::recording, false, QStringLiteral("Stop Recording"), false },
        { Phase::finishing, true, QStringLiteral("Start Recording"), false },
        { Phase::finishing, false, QStringLiteral("Start Recording"), false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recordCommandTitle(c.phase), c.title);
        // Finishing still counts as a live recording here, although the command title has already
        // changed back.
        EXPECT_EQ(liveScreenRecording(c.phase), c.phase != Phase::idle);
        EXPECT_EQ(recordCommandEnabled(c.phase, c.running), c.enabled) << c.title.toStdString() << c.running;
    }
}

// Gives each test its own folder tree: a home, a neighbour whose name begins with the same
// letters, and a separate disk. Real folders are needed because links can only be resolved on
// disk, and the temporary root removes them afterwards.
class DisplayPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        home = root.filePath(QStringLiteral("home/ann"));
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Videos/Pixmoth Mirror")));
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("media/disk/Takes"))));
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("home/anna/Takes"))));
    }
    QString at(const QString& relative) const { return root.filePath(relative); }

    QTemporaryDir root;
    QString home;
};

TEST_F(DisplayPath, ShortensTheHomeFolderAndNothingElse)
{
    // A trailing slash is dropped, and the home folder itself becomes a bare tilde. Folders
    // outside come back in full.
    const std::pair<QString, QString> cases[] = {
        { home + QStringLiteral("/Videos/Pixmoth Mirror"), QStringLiteral("~/Videos/Pixmoth Mirror") },
        { home + QStringLiteral("/Videos/Pixmoth Mirror/"), QStringLiteral("~/Videos/Pixmoth Mirror") },
        { home, QStringLiteral("~") },
        { at(QStringLiteral("media/disk/Takes")), at(QStringLiteral("media/disk/Takes")) },
        // A sibling whose name starts like the home folder's is not inside it.
        { at(QStringLiteral("home/anna/Takes")), at(QStringLiteral("home/anna/Takes")) },
    };
    for (const auto& [folder, expected] : cases)
        EXPECT_EQ(displayPath(QUrl::fromLocalFile(folder), home), expected) << folder.toStdString();
}

TEST_F(DisplayPath, ResolvesSymbolicLinks)
{
    // A link elsewhere that points into the home folder shows the home form.
    const QString intoHome = at(QStringLiteral("media/recent"));
    // QFile::link takes the target first and the new link's path second.
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/Videos/Pixmoth Mirror"), intoHome));
    EXPECT_EQ(displayPath(QUrl::fromLocalFile(intoHome), home), QStringLiteral("~/Videos/Pixmoth Mirror"));

    // A link inside the home folder that points out of it shows where it leads.
    const QString outOfHome = home + QStringLiteral("/Disk");
    // The link sits in the middle of the path tested below, so resolving only the last component
    // would miss it and wrongly give ~/Disk/Takes.
    ASSERT_TRUE(QFile::link(at(QStringLiteral("media/disk")), outOfHome));
    EXPECT_EQ(displayPath(QUrl::fromLocalFile(outOfHome + QStringLiteral("/Takes")), home),
        at(QStringLiteral("media/disk/Takes")));

    // A home reached through a link still matches its resolved form.
    const QString linkedHome = at(QStringLiteral("users-ann"));
    // Here the home is the linked path and the folder the real one. Their texts share no prefix
    // that would match, so the home must be resolved as well as the folder.
    ASSERT_TRUE(QFile::link(home, linkedHome));
    EXPECT_EQ(
        displayPath(QUrl::fromLocalFile(home + QStringLiteral("/Videos")), linkedHome), QStringLiteral("~/Videos"));
}

// Qt gives an empty canonical path for something that does not exist, so a missing folder must be
// shown from the path as given. The home part is still shortened.
TEST_F(DisplayPath, FolderThatDoesNotExistYetKeepsItsPath)
{
    EXPECT_EQ(displayPath(QUrl::fromLocalFile(home + QStringLiteral("/Later")), home), QStringLiteral("~/Later"));
    EXPECT_EQ(
        displayPath(QUrl::fromLocalFile(QStringLiteral("/nowhere/at/all")), home), QStringLiteral("/nowhere/at/all"));
}

TEST(TextFormat, WindowTextsUseTheRealHomeFolder)
{
    // No home is passed in, so the expected tilde proves that the object uses the current user's
    // home folder. The folder need not exist on the machine running the test.
    const TextFormat texts;
    const QString home = QDir::homePath();
    EXPECT_EQ(texts.displayPath(QUrl::fromLocalFile(home + QStringLiteral("/Videos/Pixmoth Mirror"))),
        QStringLiteral("~/Videos/Pixmoth Mirror"));
    // The status line must match the plain function's wording: 65 seconds is 1:05.
    EXPECT_EQ(texts.statusLine(Phase::recording, 65, true), QStringLiteral("Recording \u00b7 1:05"));
}

} // namespace
} // namespace pixmoth::ui
