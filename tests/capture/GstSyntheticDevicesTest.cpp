/*
 * Covers the text form of synthetic devices, NAME=WIDTHxHEIGHT@FPS with optional +stamp and
 * +sound, and the device list built from it. A table of cases drives the parser alone. The list is
 * then tested with inline text and with a watched file, given as "@" and a path. The watched tests
 * change the file on disk, wait for the effect through signal spies or the device itself, and only
 * then compare devices, since changes are not seen at once.
 */
#include "GstCaptureTestSupport.h"
#include "capture/synthetic/SyntheticDeviceEntry.h"
#include "capture/synthetic/SyntheticDeviceList.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::capture;
using namespace pixmoth::capture::gst;
using namespace pixmoth::capture::synthetic;
using namespace pixmoth::test;

namespace {

// One row of the table: the text, the entries expected from it, and the pieces expected to be
// refused, both in the order of the text.
struct ParseCase {
    const char* text;
    std::vector<SyntheticDeviceEntry> devices;
    QStringList malformed;
};

// GoogleTest finds this by its name and argument type and prints the row's text when a case fails.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class SyntheticDeviceEntryParsing : public ::testing::TestWithParam<ParseCase> { };

// The name may hold an equals sign itself: "a=b=640x480@25" is the device "a=b" with 640x480 at
// 25, not "a" with a broken size.
TEST_P(SyntheticDeviceEntryParsing, SplitsEntriesAtTheLastEqualsSign)
{
    const ParseCase& c = GetParam();
    const SyntheticDeviceEntries parsed = parseSyntheticDeviceEntries(QString::fromUtf8(c.text), QLatin1Char(';'));
    EXPECT_EQ(parsed.devices, c.devices);
    EXPECT_EQ(parsed.malformed, c.malformed);
}

const QString phone = QStringLiteral("Studio iPhone");

// The rules the rows pin down: blanks around the parts are dropped but those inside a name stay;
// empty pieces between separators are passed over without being called malformed; a zero size or
// rate, a width of 99999 and trailing text such as "30fps" are refused; options come after the
// rate, each with its plus sign, in either order. When a name comes twice the first entry wins and
// the later one counts as malformed, as "Twin" shows.
INSTANTIATE_TEST_SUITE_P(Table, SyntheticDeviceEntryParsing,
    ::testing::Values(ParseCase{ "Studio iPhone=1170x2532@60", { { phone, 1170, 2532, 60 } }, {} },
        ParseCase{ "usb:1/2 Pad=2048x1536@30", { { QStringLiteral("usb:1/2 Pad"), 2048, 1536, 30 } }, {} },
        ParseCase{ "a=b=640x480@25", { { QStringLiteral("a=b"), 640, 480, 25 } }, {} },
        ParseCase{ "  Spaced  Name = 100 x 200 @ 15 ", { { QStringLiteral("Spaced  Name"), 100, 200, 15 } }, {} },
        ParseCase{
            "A=10x10@1;;B=20x20@2;", { { QStringLiteral("A"), 10, 10, 1 }, { QStringLiteral("B"), 20, 20, 2 } }, {} },
        ParseCase{ "", {}, {} },
        ParseCase{ "NoSize;Good=64x64@30", { { QStringLiteral("Good"), 64, 64, 30 } }, { QStringLiteral("NoSize") } },
        ParseCase{ "=100x100@30;X=100x100;X=0x100@30;X=100x100@0;X=axb@c;X=100x100@30fps;X=99999x10@30", {},
            { QStringLiteral("=100x100@30"), QStringLiteral("X=100x100"), QStringLiteral("X=0x100@30"),
                QStringLiteral("X=100x100@0"), QStringLiteral("X=axb@c"), QStringLiteral("X=100x100@30fps"),
                QStringLiteral("X=99999x10@30") } },
        ParseCase{ "Studio iPhone=1170x2532@60+stamp;B=20x20@2 + stamp ",
            { { phone, 1170, 2532, 60, true }, { QStringLiteral("B"), 20, 20, 2, true } }, {} },
        ParseCase{ "X=100x100@30+;X=100x100@30+bogus;X=100x100@30stamp;X=100x100+stamp@30", {},
            { QStringLiteral("X=100x100@30+"), QStringLiteral("X=100x100@30+bogus"),
                QStringLiteral("X=100x100@30stamp"), QStringLiteral("X=100x100+stamp@30") } },
        ParseCase{
            "Studio iPhone=1170x2532@60+sound;Pad=64x64@30 + sound ;A+B=10x10@1+stamp+sound;B=9x9@1+sound + stamp",
            { { phone, 1170, 2532, 60, false, true }, { QStringLiteral("Pad"), 64, 64, 30, false, true },
                { QStringLiteral("A+B"), 10, 10, 1, true, true }, { QStringLiteral("B"), 9, 9, 1, true, true } },
            {} },
        ParseCase{ "X=10x10@1+;X=10x10@1+loud;X=10x10@1sound;X=10x10@1+sound2", {},
            { QStringLiteral("X=10x10@1+"), QStringLiteral("X=10x10@1+loud"), QStringLiteral("X=10x10@1sound"),
                QStringLiteral("X=10x10@1+sound2") } },
        ParseCase{ "Twin=100x100@30;Twin=200x200@60", { { QStringLiteral("Twin"), 100, 100, 30 } },
            { QStringLiteral("Twin=200x200@60") } }));

TEST(SyntheticDeviceEntry, UniqueIDFollowsTheNameAlone)
{
    // Size and rate differ between the first two and only the name is shared, so equal IDs can
    // come from nothing else.
    const SyntheticDeviceEntry portrait{ phone, 1170, 2532, 60 };
    const SyntheticDeviceEntry landscape{ phone, 2532, 1170, 30 };
    const SyntheticDeviceEntry other{ QStringLiteral("Studio iPad"), 1170, 2532, 60 };
    EXPECT_EQ(portrait.uniqueID(), landscape.uniqueID());
    EXPECT_NE(portrait.uniqueID(), other.uniqueID());
    EXPECT_TRUE(portrait.uniqueID().startsWith(QStringLiteral("synthetic:")));
}

TEST(SyntheticDeviceList, InlineListSkipsMalformedEntriesWithOneLineEach)
{
    // Has to start before the list is built, because the complaint is printed during construction.
    StdoutCapture out;
    SyntheticDeviceList list(QStringLiteral("Good=100x100@30;Bad entry;Also:Good=200x100@60"));
    ASSERT_EQ(list.devices().size(), 2u);
    EXPECT_EQ(list.devices()[0]->localizedName(), QStringLiteral("Good"));
    EXPECT_EQ(list.devices()[1]->localizedName(), QStringLiteral("Also:Good"));
    EXPECT_EQ(list.devices()[1]->modelID(), QStringLiteral("Synthetic"));
    // Compared as a whole, so a second line or a word about the good entries would fail too.
    EXPECT_EQ(out.take(),
        QStringLiteral("[CaptureManager] Skipping malformed synthetic device entry \"Bad entry\" "
                       "(expected NAME=WIDTHxHEIGHT@FPS)\n"));
    EXPECT_TRUE(list.watchedPath().isEmpty());
}

// Holds a list that watches a file in a temporary folder. The order of the members matters: path
// is initialised from dir, and the spies, declared after the list, are destroyed before it.
class WatchedDeviceFile : public ::testing::Test {
protected:
    std::vector<QString> names() const
    {
        std::vector<QString> result;
        for (const auto& device : list->devices())
            result.push_back(device->localizedName());
        return result;
    }

    // The spies are attached once the list exists, so devices in the first text are not counted
    // and both counts start at 0.
    void open(const QString& text)
    {
        writeDevicesFile(path, text);
        list = std::make_unique<SyntheticDeviceList>(QStringLiteral("@") + path);
        connected = std::make_unique<QSignalSpy>(list.get(), &SyntheticDeviceList::deviceConnected);
        disconnected = std::make_unique<QSignalSpy>(list.get(), &SyntheticDeviceList::deviceDisconnected);
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("devices.txt"));
    std::unique_ptr<SyntheticDeviceList> list;
    std::unique_ptr<QSignalSpy> connected;
    std::unique_ptr<QSignalSpy> disconnected;
};

TEST_F(WatchedDeviceFile, ALineThatAppearsOrDisappearsConnectsOrDisconnectsADevice)
{
    open(QStringLiteral("Phone=390x844@60\n"));
    EXPECT_EQ(names(), std::vector<QString>{ QStringLiteral("Phone") });
    // Kept to show later that an unchanged line keeps the very same device object, not merely an
    // equal one.
    const auto phoneDevice = list->devices().front();

    // Mixes a Windows line ending with a plain one: the "\r" must not spoil the first entry, which
    // would make the phone vanish.
    writeDevicesFile(path, QStringLiteral("Phone=390x844@60\r\nTablet / 2=1024x768@30\n"));
    ASSERT_TRUE(waitUntil([&] { return connected->count() == 1; }));
    EXPECT_EQ(names(), (std::vector<QString>{ QStringLiteral("Phone"), QStringLiteral("Tablet / 2") }));
    EXPECT_EQ(list->devices().front(), phoneDevice);

    writeDevicesFile(path, QStringLiteral("Tablet / 2=1024x768@30\n"));
    ASSERT_TRUE(waitUntil([&] { return disconnected->count() == 1; }));
    EXPECT_EQ(names(), std::vector<QString>{ QStringLiteral("Tablet / 2") });
    // Still the one from the tablet's arrival: taking the phone away must not announce the
    // remaining device again.
    EXPECT_EQ(connected->count(), 1);
}

TEST_F(WatchedDeviceFile, KeepsWatchingAFileThatEditorsReplace)
{
    open(QStringLiteral("Phone=390x844@60\n"));
    replaceDevicesFile(path, QStringLiteral("Phone=390x844@60\nPad=800x600@30\n"));
    ASSERT_TRUE(waitUntil([&] { return connected->count() == 1; }));
    // The second replacement is the real test. A watch tied to the first file would be lost with
    // it and miss this change.
    replaceDevicesFile(path, QStringLiteral("Pad=800x600@30\n"));
    ASSERT_TRUE(waitUntil([&] { return disconnected->count() == 1; }));
    EXPECT_EQ(names(), std::vector<QString>{ QStringLiteral("Pad") });
}

TEST_F(WatchedDeviceFile, ASizeChangeKeepsTheDeviceAndAMissingFileMeansNoDevices)
{
    open(QStringLiteral("Phone=390x844@60\n"));
    const auto device = list->devices().front();
    writeDevicesFile(path, QStringLiteral("Phone=844x390@30\n"));
    // A new size raises neither signal, so the wait has to look at the device's own description.
    ASSERT_TRUE(waitUntil([&] { return device->description().width == 844; }));
    EXPECT_EQ(list->devices().front(), device);
    EXPECT_EQ(*device->activeFormat().formatDescription, (FormatDescription{ MediaType::video, 844, 390 }));
    // 30 frames a second is a shortest frame time of 1/30 s.
    EXPECT_EQ(device->activeVideoMinFrameDuration(), (MediaTime{ 1, 30, true }));
    EXPECT_EQ(connected->count(), 0);
    EXPECT_EQ(disconnected->count(), 0);

    // Started before the file is removed, so that the line about the unreadable file is caught.
    StdoutCapture out;
    QFile::remove(path);
    ASSERT_TRUE(waitUntil([&] { return disconnected->count() == 1; }));
    EXPECT_TRUE(list->devices().empty());
    EXPECT_TRUE(out.take().startsWith(QStringLiteral("[CaptureManager] Cannot read the synthetic devices file")));

    // The path is still watched after the file has gone, and a broken line does not keep the good
    // one from connecting.
    writeDevicesFile(path, QStringLiteral("Phone=390x844@60\nbroken line\n"));
    ASSERT_TRUE(waitUntil([&] { return connected->count() == 1; }));
    EXPECT_EQ(names(), std::vector<QString>{ QStringLiteral("Phone") });
    // A device that was disconnected is not revived: the same name comes back as a new object,
    // unlike the size change above.
    EXPECT_NE(list->devices().front(), device);
}

} // namespace
