/*
 * Checks which capture mode is picked from those a device offers, how a mode is written as text,
 * and which JPEG decoder is taken from a list of names. The mode table fixes the ranking: frame
 * size, then rate, then raw before MJPEG, then the raw format. Everything here works on plain
 * values, so no device or pipeline is needed.
 */
#include "capture/CaptureMode.h"

#include <gtest/gtest.h>

using namespace pixmoth::capture;

namespace {

// The rate is the fraction fps/per: 60000 over 1001 is about 59.94, and the default of 1 gives
// whole rates.
CaptureMode raw(const char* format, int w, int h, int fps, int per = 1)
{
    return { CaptureEncoding::raw, QString::fromLatin1(format), w, h, fps, per };
}

// The format stays empty because it names a raw pixel layout, which MJPEG doesn't have.
CaptureMode mjpeg(int w, int h, int fps, int per = 1)
{
    return { CaptureEncoding::mjpeg, QString(), w, h, fps, per };
}

struct ModeCase {
    const char* what;
    std::vector<CaptureMode> offered;
    std::optional<CaptureMode> chosen;
};

// GoogleTest finds this by name and prints the row's description instead of its bytes.
void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.what;
}

class CaptureModeTable : public ::testing::TestWithParam<ModeCase> { };

TEST_P(CaptureModeTable, ChoosesTheLargestFrameThenTheBestRateThenRaw)
{
    EXPECT_EQ(chooseCaptureMode(GetParam().offered), GetParam().chosen);
}

// Rates up to 60 rank upwards, and rates over 60 come after them and rank downwards: 60, 59.94,
// 30, then 120, 240. Size is compared first, so 1280×720 at 120 still beats 640×480 at 30.
INSTANTIATE_TEST_SUITE_P(Table, CaptureModeTable,
    ::testing::Values(
        ModeCase{ "a card whose raw 1080p runs at 5 fps records MJPEG at 60",
            { raw("YUY2", 1920, 1080, 5), raw("YUY2", 640, 480, 60), mjpeg(1920, 1080, 30), mjpeg(1920, 1080, 60) },
            mjpeg(1920, 1080, 60) },
        ModeCase{ "raw wins only at the same size and rate", { mjpeg(1920, 1080, 60), raw("NV12", 1920, 1080, 60) },
            raw("NV12", 1920, 1080, 60) },
        ModeCase{ "raw at a lower rate loses to MJPEG", { raw("NV12", 1920, 1080, 30), mjpeg(1920, 1080, 60) },
            mjpeg(1920, 1080, 60) },
        ModeCase{ "size comes before rate", { mjpeg(1920, 1080, 60), mjpeg(3840, 2160, 30) }, mjpeg(3840, 2160, 30) },
        ModeCase{
            "60 beats 120 at the same size", { mjpeg(1920, 1080, 120), mjpeg(1920, 1080, 60) }, mjpeg(1920, 1080, 60) },
        ModeCase{ "a faster-only size still counts, at its slowest rate over 60",
            { mjpeg(1280, 720, 240), mjpeg(1280, 720, 120), raw("YUY2", 640, 480, 30) }, mjpeg(1280, 720, 120) },
        ModeCase{ "59.94 counts as up to 60 and loses to 60",
            { raw("YUY2", 1920, 1080, 60000, 1001), raw("YUY2", 1920, 1080, 60) }, raw("YUY2", 1920, 1080, 60) },
        ModeCase{ "59.94 beats 120", { raw("YUY2", 1920, 1080, 120), raw("YUY2", 1920, 1080, 60000, 1001) },
            raw("YUY2", 1920, 1080, 60000, 1001) },
        ModeCase{ "among raw formats the preview's own comes first",
            { raw("YUY2", 1920, 1080, 60), raw("GRAY8", 1920, 1080, 60), raw("NV12", 1920, 1080, 60) },
            raw("NV12", 1920, 1080, 60) },
        ModeCase{ "modes without a size or rate are ignored",
            { raw("YUY2", 0, 0, 30), mjpeg(3840, 2160, 0), raw("YUY2", 640, 480, 30) }, raw("YUY2", 640, 480, 30) },
        ModeCase{ "nothing offered, nothing chosen", {}, std::nullopt }));

TEST(CaptureModeText, NamesSizeEncodingAndRate)
{
    EXPECT_EQ(describeCaptureMode(mjpeg(1920, 1080, 60)), QStringLiteral("1920×1080 MJPEG @ 60 fps"));
    // 30000/1001 is 29.97003 and is written with two decimals, while whole rates get none.
    EXPECT_EQ(describeCaptureMode(raw("YUY2", 1280, 720, 30000, 1001)), QStringLiteral("1280×720 YUY2 @ 29.97 fps"));
    EXPECT_EQ(describeCaptureMode(raw("I420", 1080, 2400, 30)), QStringLiteral("1080×2400 I420 @ 30 fps"));
}

TEST(JpegDecoderChoice, TakesVaApiWhenPresent)
{
    EXPECT_EQ(chooseJpegDecoder({}), QStringLiteral("jpegdec"));
    EXPECT_EQ(chooseJpegDecoder({ QStringLiteral("vaapijpegdec") }), QStringLiteral("vaapijpegdec"));
    // The order of the list doesn't decide: vajpegdec wins although it comes second. A name the
    // choice doesn't know, such as nvjpegdec, falls back to jpegdec.
    EXPECT_EQ(chooseJpegDecoder({ QStringLiteral("vaapijpegdec"), QStringLiteral("vajpegdec") }),
        QStringLiteral("vajpegdec"));
    EXPECT_EQ(chooseJpegDecoder({ QStringLiteral("nvjpegdec") }), QStringLiteral("jpegdec"));
}

} // namespace
