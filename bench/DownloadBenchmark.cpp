// Download throughput of GET /recordings/<name> against nginx serving the same file over
// loopback, alternating in the same run, and the app's peak memory during the downloads.
// Exits non-zero with the reason when a download is not the whole file.
//
// Usage: taskset -c 2,3 download-bench [size in MiB, default 1024] [runs, default 5]
// Cores come from outside; the app and nginx inherit them.

#include "BenchSupport.h"
#include "support/ProcessStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Download {
    qint64 bytes = 0;
    double seconds = 0;
    int status = 0;
};

// Streams the reply into a reused buffer; counts body bytes.
Download download(quint16 port, const QByteArray& path)
{
    Download result;
    const int fd = bench::connectTo(port);
    if (fd < 0)
        return result;
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::send(fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
        ::close(fd);
        return result;
    }
    std::vector<char> buffer(1 << 20);
    QByteArray head;
    qint64 total = 0;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        if (head.isEmpty() || !head.contains("\r\n\r\n")) {
            head.append(buffer.data(), n);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end >= 0) {
                total += head.size() - (end + 4);
                head.truncate(end + 4);
            }
        } else {
            total += n;
        }
    }
    result.seconds = double(timer.nsecsElapsed()) / 1e9;
    ::close(fd);
    result.bytes = total;
    const QList<QByteArray> words = head.split(' ');
    result.status = words.size() > 1 ? words[1].toInt() : 0;
    return result;
}

// Peak resident memory of a process so far, in KiB (VmHWM).
qint64 peakRssKiB(qint64 pid)
{
    return pixmoth::test::processStatusKiB(pid, "VmHWM");
}

// Rates in bytes per second of the runs.
bench::Spread rates(const std::vector<Download>& runs)
{
    std::vector<double> values;
    for (const Download& d : runs)
        values.push_back(d.seconds > 0 ? double(d.bytes) / d.seconds : 0.0);
    return bench::upperSpread(values);
}

bool writeFile(const QString& path, qint64 mebibytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 i = 0; i < mebibytes; ++i) {
        for (int j = 0; j < block.size(); j += 4096)
            block[j] = char(i + j);
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 mebibytes = args.size() > 1 ? args[1].toLongLong() : 1024;
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
    const QString nginx = QStandardPaths::findExecutable(
        QStringLiteral("nginx"), { QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin") });
    if (nginx.isEmpty()) {
        std::printf("nginx not found (scripts/install-deps.sh installs it)\n");
        return 1;
    }

    // The app, headless, with its own home whose default save folder holds the file.
    bench::AppUnderTest mirror{ QString() };
    mirror.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QDir dir(mirror.home());
    dir.mkpath(QStringLiteral("nginx/logs"));
    // nginx's workers may run as another user: let them into the folder.
    QFile::setPermissions(
        mirror.home(), QFile::permissions(mirror.home()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    const QString saveFolder = mirror.saveFolder();
    // Not a movie extension: the library leaves it alone (no thumbnail work in the figures), and
    // the download route serves any name in the folder.
    const QString name = QStringLiteral("bench.bin");
    std::printf("writing a %lld MiB file...\n", static_cast<long long>(mebibytes));
    if (!writeFile(QDir(saveFolder).filePath(name), mebibytes)) {
        std::printf("cannot write the file\n");
        return 1;
    }
    mirror.start();

    // nginx with a prefix and configuration of its own on a free port.
    const quint16 nginxPort = bench::freePort();
    const QString prefix = dir.filePath(QStringLiteral("nginx"));
    bench::Child web;
    if (!bench::startNginx(web, nginx, prefix, nginxPort, 64, QStringLiteral(" sendfile on; tcp_nopush on;"),
            QStringLiteral("location /recordings/ { alias \"%1/\"; }").arg(saveFolder))) {
        std::printf("nginx did not start\n");
        return 1;
    }

    const QByteArray path = "/recordings/" + name.toUtf8();
    QThread::sleep(2); // let start-up settle before the baseline
    const qint64 rssBefore = peakRssKiB(mirror.pid());
    std::vector<Download> mirrorRuns;
    std::vector<Download> nginxRuns;
    // Warm the page cache once, then alternate.
    download(nginxPort, path);
    for (int i = 0; i < runs; ++i) {
        mirrorRuns.push_back(download(bench::AppUnderTest::port, path));
        nginxRuns.push_back(download(nginxPort, path));
    }
    const qint64 rssAfter = peakRssKiB(mirror.pid());

    const qint64 expected = mebibytes << 20;
    QStringList failures;
    for (const auto& [label, list] : { std::pair{ "mirror", &mirrorRuns }, std::pair{ "nginx", &nginxRuns } }) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Download& d = list->at(i);
            if (d.status != 200 || d.bytes != expected)
                failures << QStringLiteral("%1 run %2: status %3, %4 of %5 bytes")
                                .arg(QLatin1String(label))
                                .arg(i + 1)
                                .arg(d.status)
                                .arg(d.bytes)
                                .arg(expected);
        }
    }
    const bench::Spread mirrorRate = rates(mirrorRuns);
    const bench::Spread nginxRate = rates(nginxRuns);
    const double mib = 1048576.0;
    std::printf("file: %lld MiB, %d alternating runs each\n", static_cast<long long>(mebibytes), runs);
    std::printf("mirror: median %.0f MiB/s (min %.0f, max %.0f)\n", mirrorRate.median / mib, mirrorRate.min / mib,
        mirrorRate.max / mib);
    std::printf("nginx:  median %.0f MiB/s (min %.0f, max %.0f)\n", nginxRate.median / mib, nginxRate.min / mib,
        nginxRate.max / mib);
    std::printf(
        "ratio mirror/nginx (medians): %.2f\n", nginxRate.median > 0 ? mirrorRate.median / nginxRate.median : 0.0);
    std::printf("app peak RSS: %lld KiB before the downloads, %lld KiB after (growth %lld KiB)\n",
        static_cast<long long>(rssBefore), static_cast<long long>(rssAfter),
        static_cast<long long>(rssAfter - rssBefore));
    const bool complete = failures.isEmpty();
    if (!complete)
        std::fprintf(stderr, "download-bench: %s\n", qPrintable(failures.join(QStringLiteral("; "))));
    return complete ? 0 : 1;
}
