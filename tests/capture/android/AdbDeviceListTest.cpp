/*
 * Feeds literal adb text to the parsing and naming functions and compares the results with
 * expected values; no server or connection is involved. Whole list payloads are parsed into
 * entries, entries are turned into names, IDs and permission texts, and the request framing and
 * port setting are checked with values at and beyond their limits.
 */
#include "capture/android/AdbDeviceList.h"

#include "capture/android/AdbConnection.h"

#include <gtest/gtest.h>

using namespace pixmoth::capture::android;

namespace {

// One payload and what parsing must make of it. An entry starts with serial and state and has the
// model in fourth place; a field that the line lacks is an empty string.
struct ListCase {
    const char* what;
    QByteArray payload;
    std::vector<AdbDeviceEntry> entries;
    // Counts lines that hold text but lack a serial or a state; blank lines are not counted.
    int oddLines;
};

TEST(AdbDeviceListTest, ParsesTheServersLongList)
{
    // A state runs up to the first known field, and a colon alone does not end it: in the "no
    // permissions" line the bracketed web address still belongs to the state, which stops at
    // usb:1-4. In the odd lines case "product:x model:y" has no serial and "lonely" no state,
    // which makes 2, while the empty line and the one with two spaces are skipped. The line for
    // EEE is kept although product: has no value and extra:a:b is unknown.
    const ListCase cases[] = {
        { "a phone ready",
            "R5CT1234ABC            device usb:1-1 product:panther model:Pixel_7 device:panther transport_id:3\n",
            { { "R5CT1234ABC", "device", "panther", "Pixel_7", "panther" } }, 0 },
        { "a locked phone lists no model", "R5CT1234ABC            unauthorized usb:1-1 transport_id:4\n",
            { { "R5CT1234ABC", "unauthorized", "", "", "" } }, 0 },
        { "offline", "emulator-5554          offline transport_id:1\n", { { "emulator-5554", "offline", "", "", "" } },
            0 },
        { "no model field", "0123456789ABCDEF       device usb:2-3 product:generic device:generic transport_id:9\n",
            { { "0123456789ABCDEF", "device", "generic", "", "generic" } }, 0 },
        { "two phones",
            "AAA                    device product:a model:Galaxy_S23 device:a transport_id:1\n"
            "BBB                    unauthorized transport_id:2\n",
            { { "AAA", "device", "a", "Galaxy_S23", "a" }, { "BBB", "unauthorized", "", "", "" } }, 0 },
        { "a state of several words",
            "CCC                    no permissions (missing udev rules? user is in the plugdev group); see "
            "[http://developer.android.com/tools/device.html] usb:1-4 transport_id:5\n",
            { { "CCC",
                "no permissions (missing udev rules? user is in the plugdev group); see "
                "[http://developer.android.com/tools/device.html]",
                "", "", "" } },
            0 },
        { "the short form, tab separated", "DDD\tdevice\n", { { "DDD", "device", "", "", "" } }, 0 },
        { "odd lines are set aside, odd fields ignored",
            "product:x model:y\nlonely\n\n  \nEEE device product: model:Odd_Phone extra:a:b usb:\n",
            { { "EEE", "device", "", "Odd_Phone", "" } }, 2 },
        { "an empty list", "", {}, 0 },
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        const AdbDeviceListParse parse = parseAdbDeviceList(c.payload);
        EXPECT_EQ(parse.entries, c.entries);
        EXPECT_EQ(parse.oddLines.size(), c.oddLines);
    }
}

TEST(AdbDeviceListTest, NamesAndStatesForTheUser)
{
    const AdbDeviceEntry ready{ "A", "device", "panther", "Pixel_7", "panther" };
    const AdbDeviceEntry locked{ "B", "unauthorized", "", "", "" };
    const AdbDeviceEntry offline{ "C", "offline", "", "Galaxy_S23", "" };
    const AdbDeviceEntry noPermission{ "D", "no permissions (see …)", "", "", "" };
    // The underscore that adb puts in a model is shown as a space.
    EXPECT_EQ(phoneName(ready), QStringLiteral("Pixel 7"));
    EXPECT_EQ(phoneUniqueID(ready.serial), QStringLiteral("adb:A"));
    EXPECT_TRUE(isMirrorable(ready));
    EXPECT_FALSE(awaitsPermission(ready));
    // An offline phone is treated like an unauthorized one: it cannot be mirrored yet, but is
    // waiting for its user.
    for (const AdbDeviceEntry& waiting : { locked, offline }) {
        EXPECT_FALSE(isMirrorable(waiting));
        EXPECT_TRUE(awaitsPermission(waiting));
    }
    EXPECT_FALSE(isMirrorable(noPermission));
    // With a model the text names the phone; without one it falls back to "the phone".
    EXPECT_EQ(permissionStatus(phoneName(offline)), QStringLiteral("Unlock Galaxy S23 and allow USB debugging"));
    EXPECT_EQ(permissionStatus(phoneName(locked)), QStringLiteral("Unlock the phone and allow USB debugging"));
}

TEST(AdbDeviceListTest, FramesRequestsAndFindsTheServersPort)
{
    // The prefix is the length in four hex digits: host:version has 12 characters, hence 000c.
    EXPECT_EQ(adbRequest("host:version"), QByteArray("000chost:version"));
    EXPECT_EQ(parseAdbLength("00ff"), std::optional<std::size_t>(255));
    // The largest value four digits can hold; upper and lower case are both read.
    EXPECT_EQ(parseAdbLength("FFFF"), std::optional<std::size_t>(65535));
    // It has the right length, but x is not a hex digit; "12" below has too few digits.
    EXPECT_EQ(parseAdbLength("0x10"), std::nullopt);
    EXPECT_EQ(parseAdbLength("12"), std::nullopt);
    EXPECT_EQ(adbServerPort(""), 5037);
    EXPECT_EQ(adbServerPort("5038"), 5038);
    // 0 and 70000 lie outside the usable ports 1 to 65535, so the default is used, as it is for
    // text that is not a plain number.
    EXPECT_EQ(adbServerPort("0"), 5037);
    EXPECT_EQ(adbServerPort("70000"), 5037);
    EXPECT_EQ(adbServerPort("tcp:5039"), 5037);
}

} // namespace
