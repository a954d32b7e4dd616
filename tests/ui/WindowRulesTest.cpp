/*
 * Checks the strings ViewText builds for the window: the status line, the device rows, the command
 * titles and the shortened folder paths. The home path is the state these texts share, so the
 * fixtures set it before asking for any of them, and the last test leaves it alone to check the
 * default. WindowTexts works with a made-up home that need not exist, while DisplayPath builds a
 * real folder tree, because symbolic links can only be resolved on disk.
 */
#include "ui/ViewText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pixmoth::ui {
namespace {

using Phase = recording::RecordingEngine::Phase;

// The window's texts, with a home folder of the test's choosing.
class WindowTexts : public ::testing::Test {
protected:
    // A fixed home keeps the expected strings the same whichever account runs the tests.
    void SetUp() override { texts.setHomePath(QStringLiteral("/home/ann")); }

    ViewText texts;
};

TEST_F(WindowTexts, StatusLineFollowsTheEngineThenTheCapture)
{
    struct Case {
        Phase phase;
        double duration;
        bool running;
        QString expected;
    };
    // The phase decides first: a recording shows its time even when capture is not running, and an
    // idle engine ignores the duration. Fractions of a second are dropped and minutes are not
    // carried into hours, so 3725.9 becomes 3725 = 62 * 60 + 5 and reads 62:05.
    const Case cases[] = {
        { Phase::recording, 65.2, true, QStringLiteral("Recording \u00b7 1:05") },
        { Phase::recording, 0, true, QStringLiteral("Recording \u00b7 0:00") },
        { Phase::recording, 3725.9, false, QStringLiteral("Recording \u00b7 62:05") },
        { Phase::finishing, 12, true, QStringLiteral("Saving the recording\u2026") },
        { Phase::finishing, 12, false, QStringLiteral("Saving the recording\u2026") },
        { Phase::idle, 12, true, QStringLiteral("Mirroring") },
        { Phase::idle, 0, false, QStringLiteral("Waiting for a device") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts.statusLine(c.phase, c.duration, c.running), c.expected) << c.expected.toStdString();
}

TEST_F(WindowTexts, DeviceCardRows)
{
    EXPECT_EQ(texts.deviceModelText(QStringLiteral("Studio Phone")), QStringLiteral("Studio Phone"));
    EXPECT_EQ(texts.deviceModelText(QString()), QStringLiteral("\u2014"));

    // Sizes are cut to whole pixels, not rounded: 2532.99 gives 2532. The dash stands for an
    // entirely empty size only, so one zero side is still printed, and so is a side of 0.5 that is
    // cut to 0.
    const std::pair<QSizeF, QString> screens[] = {
        { QSizeF(1170, 2532), QStringLiteral("1170 \u00d7 2532") },
        { QSizeF(1170.9, 2532.99), QStringLiteral("1170 \u00d7 2532") },
        { QSizeF(0, 0), QStringLiteral("\u2014") },
        { QSizeF(0, 844), QStringLiteral("0 \u00d7 844") },
        { QSizeF(390, 0.5), QStringLiteral("390 \u00d7 0") },
    };
    for (const auto& [size, expected] : screens)
        EXPECT_EQ(texts.screenSizeText(size), expected) << expected.toStdString();

    // Rates below 1 Hz give an empty string instead of a dash or "0 Hz".
    const std::pair<double, QString> rates[] = {
        { 0, QString() },
        { 0.5, QString() },
        { 1, QStringLiteral("1 Hz") },
        { 60, QStringLiteral("60 Hz") },
        { 120, QStringLiteral("120 Hz") },
    };
    for (const auto& [rate, expected] : rates)
        EXPECT_EQ(texts.refreshRateText(rate), expected) << rate;
}

TEST_F(WindowTexts, ResetEntryNamesTheDefaultAsTheFooterShowsIt)
{
    // With or without a trailing slash, the folder must give the same title.
    for (const QString& folder :
        { QStringLiteral("/home/ann/Videos/Pixmoth Mirror/"), QStringLiteral("/home/ann/Videos/Pixmoth Mirror") }) {
        const QUrl url = QUrl::fromLocalFile(folder);
        EXPECT_EQ(texts.resetEntryTitle(url), QStringLiteral("Use ~/Videos/Pixmoth Mirror")) << folder.toStdString();
    }
    const QUrl elsewhere = QUrl::fromLocalFile(QStringLiteral("/srv/takes/"));
    EXPECT_EQ(texts.resetEntryTitle(elsewhere), QStringLiteral("Use /srv/takes"));
    // The expected title is built from displayPath itself, so the two cannot drift apart in how
    // they write a folder.
    EXPECT_EQ(texts.resetEntryTitle(QUrl::fromLocalFile(QStringLiteral("/home/ann/Movies"))),
        QStringLiteral("Use ") + texts.displayPath(QUrl::fromLocalFile(QStringLiteral("/home/ann/Movies"))));
}

TEST_F(WindowTexts, RecordCommandTitleNamesWhatAClickDoes)
{
    EXPECT_EQ(texts.recordCommandTitle(Phase::idle), QStringLiteral("Start Recording"));
    EXPECT_EQ(texts.recordCommandTitle(Phase::recording), QStringLiteral("Stop Recording"));
    // The title is back to Start while the file is still being finished; only the recording phase
    // offers Stop.
    EXPECT_EQ(texts.recordCommandTitle(Phase::finishing), QStringLiteral("Start Recording"));
}

// Runs displayPath over real folders inside and outside a temporary home. Each test gets its own
// tree, which QTemporaryDir removes together with the links made in it.
class DisplayPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        home = root.filePath(QStringLiteral("home/ann"));
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Videos/Pixmoth Mirror")));
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("media/disk/Takes"))));
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("home/anna/Takes"))));
        texts.setHomePath(home);
    }
    QString at(const QString& relative) const { return root.filePath(relative); }

    QTemporaryDir root;
    QString home;
    ViewText texts;
};

TEST_F(DisplayPath, ShortensTheHomeFolderAndNothingElse)
{
    // The home folder itself becomes a bare "~" with no slash after it.
    const std::pair<QString, QString> cases[] = {
        { home + QStringLiteral("/Videos/Pixmoth Mirror"), QStringLiteral("~/Videos/Pixmoth Mirror") },
        { home + QStringLiteral("/Videos/Pixmoth Mirror/"), QStringLiteral("~/Videos/Pixmoth Mirror") },
        { home, QStringLiteral("~") },
        { at(QStringLiteral("media/disk/Takes")), at(QStringLiteral("media/disk/Takes")) },
        // A sibling whose name starts like the home folder's is not inside it.
        { at(QStringLiteral("home/anna/Takes")), at(QStringLiteral("home/anna/Takes")) },
    };
    for (const auto& [folder, expected] : cases)
        EXPECT_EQ(texts.displayPath(QUrl::fromLocalFile(folder)), expected) << folder.toStdString();
}

TEST_F(DisplayPath, ResolvesSymbolicLinks)
{
    // A link elsewhere that points into the home folder shows the home form.
    const QString intoHome = at(QStringLiteral("media/recent"));
    // QFile::link takes the target first and the link name second. The media folder that holds
    // this link exists because SetUp made media/disk/Takes.
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/Videos/Pixmoth Mirror"), intoHome));
    EXPECT_EQ(texts.displayPath(QUrl::fromLocalFile(intoHome)), QStringLiteral("~/Videos/Pixmoth Mirror"));

    // A link inside the home folder that points out of it shows where it leads.
    const QString outOfHome = home + QStringLiteral("/Disk");
    ASSERT_TRUE(QFile::link(at(QStringLiteral("media/disk")), outOfHome));
    // The link sits in the middle of the path, so the whole path has to be resolved before it is
    // compared with the home folder. Comparing the text first would give "~/Disk/Takes".
    EXPECT_EQ(texts.displayPath(QUrl::fromLocalFile(outOfHome + QStringLiteral("/Takes"))),
        at(QStringLiteral("media/disk/Takes")));

    // A home reached through a link still matches its resolved form.
    const QString linkedHome = at(QStringLiteral("users-ann"));
    ASSERT_TRUE(QFile::link(home, linkedHome));
    // Here the home is the link and the folder is given by its real path, so the two match only if
    // the home path is resolved as well.
    texts.setHomePath(linkedHome);
    EXPECT_EQ(texts.displayPath(QUrl::fromLocalFile(home + QStringLiteral("/Videos"))), QStringLiteral("~/Videos"));
}

// Qt returns an empty canonical path for something that does not exist, so a text taken from that
// alone would be blank. A missing folder must still be shown, and still be shortened when it lies
// under the home folder.
TEST_F(DisplayPath, FolderThatDoesNotExistYetKeepsItsPath)
{
    EXPECT_EQ(texts.displayPath(QUrl::fromLocalFile(home + QStringLiteral("/Later"))), QStringLiteral("~/Later"));
    EXPECT_EQ(
        texts.displayPath(QUrl::fromLocalFile(QStringLiteral("/nowhere/at/all"))), QStringLiteral("/nowhere/at/all"));
}

TEST(ViewText, WindowTextsUseTheRealHomeFolder)
{
    // No setHomePath call here: a new ViewText has to start out with the home folder of the
    // current user.
    const ViewText texts;
    const QString home = QDir::homePath();
    EXPECT_EQ(texts.displayPath(QUrl::fromLocalFile(home + QStringLiteral("/Videos/Pixmoth Mirror"))),
        QStringLiteral("~/Videos/Pixmoth Mirror"));
    EXPECT_EQ(texts.statusLine(Phase::recording, 65, true), QStringLiteral("Recording \u00b7 1:05"));
}

} // namespace
} // namespace pixmoth::ui
