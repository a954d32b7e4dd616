/*
 * Makes the movies and files that the library tests scan, and counts the loads a library asks for.
 * writeMovie composes a GStreamer description and has runToEnd play it into a file, with ffmpeg as
 * a second pass when a rotation is wanted. writeFile hands over to setModified only after closing
 * the file, so the given time is the one that stays. CountingLoader passes loads on to a real
 * loader and counts both their start and their end.
 */
#include "LibraryTestSupport.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <fcntl.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace pixmoth::test {

bool runToEnd(const QString& description, const QString& location)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    // gst_parse_launch can return a partly built pipeline along with an error, so both may need to
    // be released.
    if (error) {
        ADD_FAILURE() << "pipeline: " << error->message;
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_object_set(sink, "location", QFile::encodeName(location).constData(), nullptr);
    gst_object_unref(sink);

    bool ok = gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    if (ok) {
        GstBus* bus = gst_element_get_bus(pipeline);
        // After 30 seconds without either message the result is null, which counts as a failure
        // just like an error message.
        GstMessage* message
            = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
    }
    // An element must be back in the NULL state before its last reference goes, also when it
    // failed to start.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

bool writeMovie(const QString& path, const MovieRecipe& recipe)
{
    QString description;
    if (recipe.audioOnly) {
        description
            = QStringLiteral("audiotestsrc num-buffers=%1 ! audioconvert ! avenc_aac ! mp4mux ! filesink name=sink")
                  .arg(recipe.frames);
    } else {
        description = QStringLiteral("videotestsrc num-buffers=%1 ! videoconvert ! "
                                     "video/x-raw,format=I420,width=%2,height=%3,framerate=30/1 ! "
                                     "x264enc speed-preset=ultrafast ! mp4mux name=mux ! filesink name=sink")
                          .arg(recipe.frames)
                          .arg(recipe.size.width())
                          .arg(recipe.size.height());
        // About as long as the picture: 1,024 samples per buffer at 44.1 kHz.
        if (recipe.withSound)
            description += QStringLiteral(" audiotestsrc num-buffers=%1 ! audioconvert ! avenc_aac ! mux.")
                               .arg(recipe.frames * 44100 / 1024 / 30);
    }
    // ffmpeg cannot write over its own input, so a rotated movie is encoded to a neighbouring file
    // first, copied to path without encoding again, and the neighbour removed.
    const QString written = recipe.rotation ? path + QStringLiteral(".unrotated.mp4") : path;
    bool ok = runToEnd(description, written);
    EXPECT_TRUE(ok) << "writing " << path.toStdString();
    if (ok && recipe.rotation) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), written,
                QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"),
                QStringLiteral("rotate=%1").arg(recipe.rotation), path });
        ok = ffmpeg.waitForFinished(30000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
        EXPECT_TRUE(ok) << "ffmpeg: " << ffmpeg.readAllStandardError().toStdString();
        QFile::remove(written);
    }
    return ok;
}

void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    setModified(path, modified);
}

void setModified(const QString& path, const QDateTime& modified)
{
    const qint64 ms = modified.toMSecsSinceEpoch();
    // Access and modification time get the same value: 1,700,000,000,002 ms becomes 1,700,000,000
    // s and 2,000,000 ns.
    const timespec times[2] = { { ms / 1000, (ms % 1000) * 1'000'000 }, { ms / 1000, (ms % 1000) * 1'000'000 } };
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

void CountingLoader::load(const QUrl& url, QObject* context, DurationHandler onDuration, ThumbnailHandler onThumbnail)
{
    ++m_started;
    // The callback may outlive this object, so it holds the counter weakly and never touches this.
    // The count rises after onThumbnail, so a load started inside that handler is counted as
    // started before this one counts as finished.
    std::weak_ptr<int> finished = m_finished;
    m_loader.load(url, context, std::move(onDuration), [finished, onThumbnail](const QImage& thumbnail) {
        onThumbnail(thumbnail);
        if (const auto count = finished.lock())
            ++*count;
    });
}

bool CountingLoader::waitUntilIdle() const
{
    return waitUntil([this] { return *m_finished == m_started; }, std::chrono::seconds(30));
}

} // namespace pixmoth::test
