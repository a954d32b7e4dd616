/*
 * Pins down the wording ViewText gives the views for lengths, sizes, record controls, toasts, file
 * titles and dragged files. The fixture fixes the locale, and the tests then compare the returned
 * strings with literal ones, mostly from tables of input and expected text. Only the drag test
 * touches the disk, because its result depends on whether the file exists.
 */
#include "ui/ViewText.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::ui;
using Phase = recording::RecordingEngine::Phase;

namespace {

// The texts in American English.
class ViewTextTest : public ::testing::Test {
protected:
    // Without a fixed locale the decimal sign and unit names would follow the machine running the
    // test.
    void SetUp() override { texts.setLocale(QLocale(QStringLiteral("en_US"))); }

    ViewText texts;
};

TEST_F(ViewTextTest, ElapsedTextRoundsDownAndKeepsMinutesUncarried)
{
    // Fractions are cut, not rounded: 59.99 stays at 0:59. There is no hour field, so 3725
    // seconds, 62 * 60 + 5, read 62:05 and not 1:02:05.
    const std::pair<double, const char*> cases[] = {
        { 0, "0:00" },
        { 59.99, "0:59" },
        { 60, "1:00" },
        { 65.2, "1:05" },
        { 3599.9, "59:59" },
        { 3725.4, "62:05" },
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(texts.elapsedText(seconds), QString::fromUtf8(expected)) << seconds;
}

TEST_F(ViewTextTest, SizeTextUsesDecimalUnitsAndADashForNothing)
{
    // Zero and negative sizes count as unknown. The last row tells decimal from binary units:
    // 2,500,000,000 bytes are 2.5 GB, but would come to about 2.3 counted in powers of 1024.
    const std::pair<qint64, const char*> cases[] = {
        { 0, "—" },
        { -1, "—" },
        { -5'000'000, "—" },
        { 1'234'567, "1.2 MB" },
        { 999, "999 bytes" },
        { 2'500'000'000, "2.5 GB" },
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(texts.sizeText(bytes), QString::fromUtf8(expected)) << bytes;
}

TEST_F(ViewTextTest, DetailTextJoinsKnownLengthAndSize)
{
    EXPECT_TRUE(texts.detailText(65.2, 1'234'567).startsWith(QString::fromUtf8("1:05 · ")));
    EXPECT_EQ(texts.detailText(65.2, 1'234'567), QString::fromUtf8("1:05 · 1.2 MB"));
    // An empty QVariant means the length is unknown, and it disappears together with its
    // separator. An unknown size keeps its place as a dash, so the text is never empty in these
    // cases.
    EXPECT_EQ(texts.detailText(QVariant(), 1'234'567), QStringLiteral("1.2 MB"));
    EXPECT_EQ(texts.detailText(QVariant(), 0), QString::fromUtf8("—"));
    EXPECT_EQ(texts.detailText(42, 0), QString::fromUtf8("0:42 · —"));
}

TEST_F(ViewTextTest, SpokenRecordingNamesDateLengthAndSize)
{
    // The spoken form separates its parts with commas where the visible one has a middle dot.
    EXPECT_EQ(
        texts.spokenRecording(QStringLiteral("Yesterday"), 65.2, 1'234'567), QStringLiteral("Yesterday, 1:05, 1.2 MB"));
    EXPECT_EQ(texts.spokenRecording(QStringLiteral("Now"), QVariant(), 0), QString::fromUtf8("Now, —"));
}

TEST_F(ViewTextTest, RecordControlsFollowTheStateTable)
{
    struct Case {
        Phase phase;
        qint64 fileSize;
        const char* caption;
        const char* tooltip;
        const char* elapsed;
    };
    // The file size shows only while recording, and only once it is above zero; idle ignores it,
    // as the second row shows. Finishing keeps the stop tooltip and the elapsed time.
    const Case cases[] = {
        { Phase::idle, 0, "Record  Ctrl+R", "Start recording (Ctrl+R)", "0:00" },
        { Phase::idle, 5'000'000, "Record  Ctrl+R", "Start recording (Ctrl+R)", "0:00" },
        { Phase::recording, 0, "Recording", "Stop recording (Ctrl+R)", "0:42" },
        { Phase::recording, 1'234'567, "1.2 MB", "Stop recording (Ctrl+R)", "0:42" },
        { Phase::finishing, 1'234'567, "Saving…", "Stop recording (Ctrl+R)", "0:42" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase));
        EXPECT_EQ(texts.recordCaption(c.phase, c.fileSize), QString::fromUtf8(c.caption));
        EXPECT_EQ(texts.recordTooltip(c.phase), QString::fromUtf8(c.tooltip));
        // All phases get 42.5 seconds: idle still shows 0:00, the others cut it to 0:42.
        EXPECT_EQ(texts.recordElapsedText(c.phase, 42.5), QString::fromUtf8(c.elapsed));
    }
}

TEST_F(ViewTextTest, SavedToastTexts)
{
    EXPECT_EQ(texts.savedToastTitle(true), QStringLiteral("Saved and sent to the studio"));
    EXPECT_EQ(texts.savedToastTitle(false), QStringLiteral("Saved"));
    EXPECT_EQ(texts.savedToastFacts(42.7, 1'234'567), QString::fromUtf8("0:42 · 1.2 MB"));
    EXPECT_EQ(texts.savedToastFacts(42.7, 0), QString::fromUtf8("0:42 · —"));
}

TEST_F(ViewTextTest, FileTitleDropsOnlyTheExtension)
{
    // Only what follows the last dot goes, so the dots in the time and in "clip.final" stay. A dot
    // at the very start begins a name, not an extension.
    const std::pair<const char*, const char*> cases[] = {
        { "/m/Screen 2025-01-31 at 10.15.00.mp4", "Screen 2025-01-31 at 10.15.00" },
        { "/m/clip.final.mov", "clip.final" },
        { "/m/noextension", "noextension" },
        { "/m/.hidden", ".hidden" },
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(texts.fileTitle(QUrl::fromLocalFile(QString::fromUtf8(path))), QString::fromUtf8(expected));
}

TEST_F(ViewTextTest, DragOffersAnExistingFileAsUriList)
{
    QTemporaryDir dir;
    // The spaces in the name make the test cover the encoding of the URL as well.
    const QString path = dir.filePath(QStringLiteral("Screen 1 at 2.mp4"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const QVariantMap data = texts.fileDragData(QUrl::fromLocalFile(path));
    ASSERT_EQ(data.size(), 1);
    const QString list = data.value(QStringLiteral("text/uri-list")).toString();
    // The line end belongs to the text/uri-list format and not to the URL, so it is trimmed before
    // decoding. Comparing the decoded path leaves the exact escaping open.
    EXPECT_EQ(QUrl::fromEncoded(list.trimmed().toUtf8()).toLocalFile(), path);
    EXPECT_TRUE(list.endsWith(QStringLiteral("\r\n")));

    // A file that is gone gives an empty map, so there is nothing to offer to a drop target.
    EXPECT_TRUE(texts.fileDragData(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.mp4")))).isEmpty());
}

} // namespace
