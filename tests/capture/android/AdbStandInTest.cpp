#include "support/AdbStandIn.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

using namespace pixmoth::test;

namespace {

// Debian's adb client, told to talk to the stand-in's port. Its home is a fresh folder.
class RealAdbClient {
public:
    // findExecutable gives an empty string when adb is not in the path, which is what present()
    // tests.
    RealAdbClient()
        : m_program(QStandardPaths::findExecutable(QStringLiteral("adb")))
    {
    }
    bool present() const { return !m_program.isEmpty(); }

    // Standard output, or nothing when adb failed; its standard error goes to `error`.
    std::optional<QByteArray> run(std::uint16_t port, const QStringList& arguments, QString& error)
    {
        QProcess adb;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("ANDROID_ADB_SERVER_PORT"), QString::number(port));
        adb.setProcessEnvironment(environment);
        adb.start(m_program, arguments);
        // False after 60 seconds, and also if the process never started; both are reported with
        // the same text. The second wait lets the killed process end before the QProcess is
        // destroyed.
        if (!adb.waitForFinished(60'000)) {
            adb.kill();
            adb.waitForFinished();
            error = QStringLiteral("adb did not finish");
            return std::nullopt;
        }
        error = QString::fromUtf8(adb.readAllStandardError());
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        if (adb.exitStatus() != QProcess::NormalExit || adb.exitCode() != 0)
            return std::nullopt;
        return adb.readAllStandardOutput();
    }

private:
    QString m_program;
    QTemporaryDir m_home;
};

// Pictures and sizes GStreamer decodes from an H.264 byte stream.
struct Decoded {
    int pictures = 0;
    int width = 0;
    int height = 0;
    bool errors = false;
};

// Decodes the whole stream in one blocking call. An empty stream, or a pipeline that cannot be
// built, gives zero pictures and no error flag, so callers must check the count as well.
Decoded decodeH264(const QByteArray& stream)
{
    Decoded decoded;
    if (stream.isEmpty())
        return decoded;
    // With sync=false the sink hands pictures over as fast as they are decoded, not at playback
    // speed.
    GstElement* pipeline = gst_parse_launch("appsrc name=in caps=video/x-h264,stream-format=byte-stream ! h264parse ! "
                                            "avdec_h264 ! appsink name=out sync=false",
        nullptr);
    if (!pipeline)
        return decoded;
    GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // The buffer gets its own copy of the bytes, and the push takes ownership of it, so it is not
    // released here.
    gst_app_src_push_buffer(GST_APP_SRC(in), gst_buffer_new_memdup(stream.constData(), gsize(stream.size())));
    // Without this the loop below would wait for ever after the last picture.
    gst_app_src_end_of_stream(GST_APP_SRC(in));
    // Blocks until a picture is ready and returns null at the end of the stream. Each sample
    // belongs to the caller; width and height end up as those of the last picture.
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(out))) {
        const GstStructure* structure = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        gst_structure_get_int(structure, "width", &decoded.width);
        gst_structure_get_int(structure, "height", &decoded.height);
        ++decoded.pictures;
        gst_sample_unref(sample);
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    // Read before the pipeline goes to the null state, because that change flushes the messages
    // still on the bus.
    if (GstMessage* message = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING))) {
        decoded.errors = true;
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    // An element must reach the null state before its last reference is dropped. The two named
    // elements came with references of their own, released below.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(in);
    gst_object_unref(out);
    gst_object_unref(pipeline);
    return decoded;
}

class AdbStandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running.
        if (!adb.present())
            GTEST_SKIP() << "Debian's adb client is not installed (package adb)";
        StandInPhone pixel;
        pixel.serial = QStringLiteral("R5CT1234ABC");
        pixel.model = QStringLiteral("Pixel_7");
        pixel.product = QStringLiteral("panther");
        pixel.device = QStringLiteral("panther");
        StandInPhone locked;
        locked.serial = QStringLiteral("0123LOCKED");
        locked.state = QStringLiteral("unauthorized");
        standIn.setPhones({ pixel, locked });
    }

    RealAdbClient adb;
    AdbStandIn standIn;
};

// The stand-in is only worth its tests if adb's own client understands it as it would a server.
TEST_F(AdbStandInTest, TheRealClientListsItsPhones)
{
    QString error;
    const auto listed = adb.run(standIn.port(), { QStringLiteral("devices"), QStringLiteral("-l") }, error);
    ASSERT_TRUE(listed) << error.toStdString();
    const QStringList lines = QString::fromUtf8(*listed).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The heading and one line for each of the two phones.
    ASSERT_EQ(lines.size(), 3) << listed->toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("List of devices attached"));
    // The serial is padded so that the state starts after 23 characters: 11 and 12 spaces here, 10
    // and 13 for the locked phone.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("R5CT1234ABC            device ")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("product:panther model:Pixel_7 device:panther")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("0123LOCKED             unauthorized"))) << lines[2].toStdString();
    // The client checked the server's version first, as it does with a real one, and kept it.
    EXPECT_EQ(standIn.requests().value(0), QStringLiteral("host:version"));
    // A client that finds a server of another version asks it to quit, so the absence of this
    // request shows that the version was accepted.
    EXPECT_FALSE(standIn.requests().contains(QStringLiteral("host:kill")));
}

TEST_F(AdbStandInTest, TheRealClientRecordsItsScreen)
{
    QString error;
    const auto stream = adb.run(standIn.port(),
        { QStringLiteral("-s"), QStringLiteral("R5CT1234ABC"), QStringLiteral("exec-out"),
            QStringLiteral("screenrecord"), QStringLiteral("--output-format=h264"), QStringLiteral("--bit-rate"),
            QStringLiteral("4000000"), QStringLiteral("--time-limit"), QStringLiteral("2"), QStringLiteral("-") },
        error);
    ASSERT_TRUE(stream) << error.toStdString();
    const Decoded decoded = decodeH264(*stream);
    // Two seconds at 30 pictures a second, the screen's size, upright.
    EXPECT_GE(decoded.pictures, 55);
    // Two seconds at 30 pictures make 60; the range allows five fewer or one more.
    EXPECT_LE(decoded.pictures, 61);
    EXPECT_EQ(decoded.width, 360);
    EXPECT_EQ(decoded.height, 800);
    EXPECT_FALSE(decoded.errors);
    EXPECT_TRUE(standIn.requests().contains(
        QStringLiteral("exec:screenrecord '--output-format=h264' '--bit-rate' '4000000' '--time-limit' '2' '-'")))
        << standIn.requests().join(QLatin1Char('|')).toStdString();
}

TEST_F(AdbStandInTest, TheRealClientIsRefusedALockedPhone)
{
    QString error;
    // run() returns nothing because adb exits with an error. The message says "not found" although
    // the locked phone does appear in the device list.
    EXPECT_FALSE(adb.run(standIn.port(),
        { QStringLiteral("-s"), QStringLiteral("0123LOCKED"), QStringLiteral("exec-out"), QStringLiteral("getprop") },
        error));
    EXPECT_TRUE(error.contains(QStringLiteral("not found"))) << error.toStdString();
}

} // namespace
