// Latency of GET /status while the app (its window under the X display, a synthetic
// 1170x2532@60 device) records: 100 pollers inside the bench, each asking every 100 ms on a new
// connection. Beside it, in the same run and under the same recording load, nginx serving a
// static file of the same size to the same pollers. Prints p50/p99 as medians with min/max over
// interleaved runs and checks the goal (app p99 <= 5 ms and <= 2x nginx's).
//
//   status-bench [seconds] [runs] [app]   (default 10 s per measurement, 3 runs, the app built
//                                          with it; run in a network namespace of its own,
//                                          under Xvfb, cores from taskset)

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int pollers = 100;
constexpr auto pollPeriod = std::chrono::milliseconds(100);

struct Latencies {
    std::vector<double> ms;
    int failures = 0;
    QByteArray firstBody;
};

// Every poller asks at its own phase of the period, as independent clients do.
Latencies poll(quint16 port, const QByteArray& path, double seconds)
{
    Latencies result;
    std::mutex mutex;
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    const auto end = start
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    for (int i = 0; i < pollers; ++i) {
        threads.emplace_back([&, i] {
            std::vector<double> own;
            int failures = 0;
            QByteArray body;
            auto due = start + pollPeriod * i / pollers;
            while (due < end) {
                std::this_thread::sleep_until(due);
                const auto sent = std::chrono::steady_clock::now();
                const bench::HttpReply reply = bench::request(port, "GET", path, 5000);
                const auto received = std::chrono::steady_clock::now();
                if (reply.status == 200 && reply.complete) {
                    own.push_back(std::chrono::duration<double, std::milli>(received - sent).count());
                    if (body.isEmpty())
                        body = reply.body;
                } else {
                    ++failures;
                }
                due += pollPeriod;
            }
            std::lock_guard lock(mutex);
            result.ms.insert(result.ms.end(), own.begin(), own.end());
            result.failures += failures;
            if (result.firstBody.isEmpty())
                result.firstBody = body;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const QString nginx = QStandardPaths::findExecutable(
        QStringLiteral("nginx"), { QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin") });
    if (nginx.isEmpty())
        bench::fail(QStringLiteral("nginx not found (scripts/install-deps.sh installs nginx-light)"));

    const QString binary = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    bench::AppUnderTest mirror(QStringLiteral("Bench Phone=1170x2532@60"), binary);
    mirror.start();
    mirror.waitUntilMirroring();
    const QByteArray statusBody = mirror.status();

    // nginx with a prefix of its own, serving a file the size of a status reply.
    const QDir dir(mirror.home());
    dir.mkpath(QStringLiteral("nginx/html"));
    const QString prefix = dir.filePath(QStringLiteral("nginx"));
    // nginx's workers may run as another user: let them into the folders.
    for (const QString& path : { mirror.home(), prefix, QDir(prefix).filePath(QStringLiteral("html")) })
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    QFile page(QDir(prefix).filePath(QStringLiteral("html/status")));
    if (!page.open(QIODevice::WriteOnly) || page.write(statusBody) != statusBody.size())
        bench::fail(QStringLiteral("cannot write nginx's file"));
    page.close();
    QFile::setPermissions(page.fileName(), page.permissions() | QFileDevice::ReadOther);
    const quint16 nginxPort = bench::freePort();
    bench::Child web;
    if (!bench::startNginx(web, nginx, prefix, nginxPort, 512, QString(),
            QStringLiteral("root %1/html; default_type application/json;").arg(prefix)))
        bench::fail(QStringLiteral("nginx did not start"));

    mirror.startRecording();
    bench::settle(1000);
    std::printf("%d pollers every %lld ms, %.0f s per measurement, %d runs, the app recording 1170x2532@60\n", pollers,
        static_cast<long long>(pollPeriod.count()), seconds, runs);
    std::vector<double> appP50, appP99, webP50, webP99, ratios;
    for (int run = 0; run < runs; ++run) {
        const Latencies ours = poll(bench::AppUnderTest::port, "/status", seconds);
        const Latencies theirs = poll(nginxPort, "/status", seconds);
        if (ours.failures > 0 || ours.ms.empty())
            bench::fail(QStringLiteral("%1 status requests to the app failed").arg(ours.failures));
        if (theirs.failures > 0 || theirs.ms.empty())
            bench::fail(QStringLiteral("%1 requests to nginx failed").arg(theirs.failures));
        if (!ours.firstBody.contains("\"recording\":true"))
            bench::fail(QStringLiteral("the app was not recording: %1").arg(QString::fromUtf8(ours.firstBody)));
        appP50.push_back(bench::percentile(ours.ms, 50));
        appP99.push_back(bench::percentile(ours.ms, 99));
        webP50.push_back(bench::percentile(theirs.ms, 50));
        webP99.push_back(bench::percentile(theirs.ms, 99));
        ratios.push_back(appP99.back() / webP99.back());
        std::printf("run %d: app p99 %.2f ms (%zu replies), nginx p99 %.2f ms (%zu replies)\n", run + 1, appP99.back(),
            ours.ms.size(), webP99.back(), theirs.ms.size());
        std::fflush(stdout);
    }
    mirror.stopRecording();

    const bench::Spread p99 = bench::spread(appP99);
    const bench::Spread ratio = bench::spread(ratios);
    std::printf("latency in ms, median (min–max) over %d runs:\n", runs);
    std::printf("  app GET /status    p50 %s   p99 %s\n", qPrintable(bench::describe(bench::spread(appP50), "%.2f")),
        qPrintable(bench::describe(p99, "%.2f")));
    std::printf("  nginx static file  p50 %s   p99 %s\n", qPrintable(bench::describe(bench::spread(webP50), "%.2f")),
        qPrintable(bench::describe(bench::spread(webP99), "%.2f")));
    std::printf("  app p99 / nginx p99 %s\n", qPrintable(bench::describe(ratio, "%.2f")));
    std::printf("goal p99 <= 5 ms: %s; goal p99 <= 2x nginx: %s\n", p99.median <= 5 ? "met" : "NOT met",
        ratio.median <= 2 ? "met" : "NOT met");
    return 0;
}
