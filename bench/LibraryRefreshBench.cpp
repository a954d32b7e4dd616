// Refresh of a folder of 10,000 movie files, beside `ls -l` of the same folder.
#include "library/GstMediaDetailsLoader.h"
#include "library/RecordingScan.h"
#include "library/RecordingsLibrary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gst/gst.h>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int fileCount = 10'000;
constexpr int rounds = 30;

double medianMs(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool setModified(const QString& path, qint64 seconds)
{
    const timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// One small real movie, so the newest files get thumbnails as they would in use.
bool writeMovie(const QString& path)
{
    const QString description = QStringLiteral("videotestsrc num-buffers=30 ! videoconvert ! "
                                               "video/x-raw,format=I420,width=320,height=180,framerate=30/1 ! "
                                               "x264enc speed-preset=ultrafast ! mp4mux ! filesink location=\"%1\"")
                                    .arg(path);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message
        = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    gst_init(&argc, &argv);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString movie = dir.filePath(QStringLiteral("movie.bin"));
    if (!writeMovie(movie)) {
        std::printf("could not write the sample movie\n");
        return 1;
    }
    QFile sample(movie);
    sample.open(QIODevice::ReadOnly);
    const QByteArray movieBytes = sample.readAll();

    const QString folder = dir.filePath(QStringLiteral("Movies"));
    QDir().mkpath(folder);
    const qint64 base = QDateTime::currentSecsSinceEpoch() - fileCount;
    for (int i = 0; i < fileCount; ++i) {
        // Names in no date order, so the listing order says nothing about the newest.
        const int stamp = int((qint64(i) * 7919) % fileCount);
        const QString path = folder + QStringLiteral("/Screen %1.mp4").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        if (stamp >= fileCount - pixmoth::RecordingsLibrary::maximumItems)
            file.write(movieBytes);
        else
            file.write("x");
        file.close();
        setModified(path, base + stamp);
    }

    pixmoth::RecordingsLibrary library;
    const QUrl folderUrl = QUrl::fromLocalFile(folder);
    library.refresh(folderUrl);
    QElapsedTimer detailsTimer;
    detailsTimer.start();
    while (library.thumbnails().size() < pixmoth::RecordingsLibrary::maximumItems && detailsTimer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double detailsMs = double(detailsTimer.elapsed());

    const double refreshMs = medianMs([&] { library.refresh(folderUrl); });
    const double scanMs = medianMs([&] { pixmoth::scanRecordings(folder, pixmoth::RecordingsLibrary::maximumItems); });
    const double lsMs = medianMs([&] {
        QProcess ls;
        ls.setStandardOutputFile(QProcess::nullDevice());
        ls.start(QStringLiteral("ls"), { QStringLiteral("-l"), folder });
        ls.waitForFinished();
    });
    const double spawnMs = medianMs([&] {
        QProcess ls;
        ls.setStandardOutputFile(QProcess::nullDevice());
        ls.start(QStringLiteral("ls"), { QStringLiteral("-d"), folder });
        ls.waitForFinished();
    });

    std::printf("folder of %d movie files, median of %d rounds\n", fileCount, rounds);
    std::printf("thumbnails and durations of the 40 newest: %d and %d in %.0f ms\n", int(library.thumbnails().size()),
        int(library.durations().size()), detailsMs);
    std::printf("refresh (list model, no new loads): %.2f ms\n", refreshMs);
    std::printf("scan alone: %.2f ms\n", scanMs);
    std::printf("ls -l: %.2f ms (of which starting a process, from ls -d: %.2f ms)\n", lsMs, spawnMs);
    std::printf("refresh / ls -l: %.2f\n", refreshMs / lsMs);
    std::printf("refresh / (ls -l without process start): %.2f\n", refreshMs / std::max(0.01, lsMs - spawnMs));
    return 0;
}
