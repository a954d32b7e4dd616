#include "ui/ViewText.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::ui;
using Phase = recording::RecordingEngine::Phase;

namespace {

const QLocale english(QStringLiteral("en_US"));

TEST(ViewTextTest, ElapsedTextRoundsDownAndKeepsMinutesUncarried)
{
    const std::pair<double, const char*> cases[] = {
        { 0, "0:00" },
        { 59.99, "0:59" },
        { 60, "1:00" },
        { 65.2, "1:05" },
        { 3599.9, "59:59" },
        { 3725.4, "62:05" },
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(elapsedText(seconds), QString::fromUtf8(expected)) << seconds;
}

TEST(ViewTextTest, SizeTextUsesDecimalUnitsAndADashForNothing)
{
    const std::pair<qint64, const char*> cases[] = {
        { 0, "—" },
        { -1, "—" },
        { -5'000'000, "—" },
        { 1'234'567, "1.2 MB" },
        { 999, "999 bytes" },
        { 2'500'000'000, "2.5 GB" },
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(sizeText(bytes, english), QString::fromUtf8(expected)) << bytes;
}

TEST(ViewTextTest, DetailTextJoinsKnownLengthAndSize)
{
    EXPECT_TRUE(detailText(65.2, 1'234'567, english).startsWith(QString::fromUtf8("1:05 · ")));
    EXPECT_EQ(detailText(65.2, 1'234'567, english), QString::fromUtf8("1:05 · 1.2 MB"));
    EXPECT_EQ(detailText(std::nullopt, 1'234'567, english), QStringLiteral("1.2 MB"));
    EXPECT_EQ(detailText(std::nullopt, 0, english), QString::fromUtf8("—"));
    EXPECT_EQ(detailText(42, 0, english), QString::fromUtf8("0:42 · —"));
}

TEST(ViewTextTest, SpokenRecordingNamesDateLengthAndSize)
{
    EXPECT_EQ(spokenRecording(QStringLiteral("Yesterday"), 65.2, 1'234'567, english),
        QStringLiteral("Yesterday, 1:05, 1.2 MB"));
    EXPECT_EQ(spokenRecording(QStringLiteral("Now"), std::nullopt, 0, english), QString::fromUtf8("Now, —"));
}

TEST(ViewTextTest, RecordControlsFollowTheStateTable)
{
    struct Case {
        Phase phase;
        qint64 fileSize;
        const char* caption;
        const char* tooltip;
        bool enabled;
        bool stop;
    };
    const Case cases[] = {
        { Phase::idle, 0, "Record  Ctrl+R", "Start recording (Ctrl+R)", true, false },
        { Phase::idle, 5'000'000, "Record  Ctrl+R", "Start recording (Ctrl+R)", true, false },
        { Phase::recording, 0, "Recording", "Stop recording (Ctrl+R)", true, true },
        { Phase::recording, 1'234'567, "1.2 MB", "Stop recording (Ctrl+R)", true, true },
        { Phase::finishing, 1'234'567, "Saving…", "Stop recording (Ctrl+R)", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase));
        EXPECT_EQ(recordCaption(c.phase, c.fileSize, english), QString::fromUtf8(c.caption));
        EXPECT_EQ(recordTooltip(c.phase), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(recordButtonEnabled(c.phase), c.enabled);
        EXPECT_EQ(recordButtonShowsStop(c.phase), c.stop);
    }
    EXPECT_EQ(recordElapsedSeconds(Phase::idle, 42.5), 0.0);
    EXPECT_EQ(recordElapsedSeconds(Phase::recording, 42.5), 42.5);
    EXPECT_EQ(recordElapsedSeconds(Phase::finishing, 42.5), 42.5);
}

TEST(ViewTextTest, SavedToastTexts)
{
    EXPECT_EQ(savedToastTitle(true), QStringLiteral("Saved and sent to the studio"));
    EXPECT_EQ(savedToastTitle(false), QStringLiteral("Saved"));
    EXPECT_EQ(savedToastFacts(42.7, 1'234'567, english), QString::fromUtf8("0:42 · 1.2 MB"));
    EXPECT_EQ(savedToastFacts(42.7, 0, english), QString::fromUtf8("0:42 · —"));
}

TEST(ViewTextTest, FileTitleDropsOnlyTheExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/m/Screen 2025-01-31 at 10.15.00.mp4", "Screen 2025-01-31 at 10.15.00" },
        { "/m/clip.final.mov", "clip.final" },
        { "/m/noextension", "noextension" },
        { "/m/.hidden", ".hidden" },
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(fileTitle(QUrl::fromLocalFile(QString::fromUtf8(path))), QString::fromUtf8(expected));
}

TEST(ViewTextTest, DragOffersAnExistingFileAsUriList)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Screen 1 at 2.mp4"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const QVariantMap data = fileDragData(QUrl::fromLocalFile(path));
    ASSERT_EQ(data.size(), 1);
    const QString list = data.value(QStringLiteral("text/uri-list")).toString();
    EXPECT_EQ(QUrl::fromEncoded(list.trimmed().toUtf8()).toLocalFile(), path);
    EXPECT_TRUE(list.endsWith(QStringLiteral("\r\n")));

    EXPECT_TRUE(fileDragData(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.mp4")))).isEmpty());
}

} // namespace
