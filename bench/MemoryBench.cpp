// Memory of the built app (its window under the X display, a synthetic 1170x2532@60 device):
//   - mirroring with 40 listed 1170x2532 recordings whose thumbnails and durations have loaded;
//   - mirroring before and after 10 record/stop cycles of 5 s.
// Beside them, in the same run, the app's window with no device and an empty folder. Every run
// starts a fresh app in a fresh home; prints medians with min/max and checks the goals.
//
//   memory-bench [--runs N] [--cycles N] [--app PATH]
//     default 3 runs, 10 cycles; --app measures another build of the app instead. Run it in a
//     network namespace of its own, under Xvfb, with its cores given by taskset.

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <gst/gst.h>

namespace {

constexpr int width = 1170;
constexpr int height = 2532;
constexpr int listed = 40;
constexpr double listedGoalMiB = 300;
constexpr double cyclesGoalMiB = 50;
constexpr int cycleSeconds = 5;
constexpr int steadyPeriodMs = 2000;

QString device()
{
    return QStringLiteral("Bench Phone=%1x%2@60").arg(width).arg(height);
}

// Mirroring (and the empty window's spinner) use CPU all the time; background work is done when
// that use is steady: two periods of steadyPeriodMs within 20% (or 0.05 s) of each other, and,
// given `ceiling`, at most that much CPU per period. Returns the CPU seconds of the last period.
double waitUntilSteady(qint64 pid, double ceiling = -1)
{
    double last = -1;
    for (int waited = 0; waited < 120'000; waited += steadyPeriodMs) {
        const double before = bench::processCpuSeconds(pid);
        bench::settle(steadyPeriodMs);
        const double used = bench::processCpuSeconds(pid) - before;
        if (last >= 0 && std::abs(used - last) <= std::max(0.05, 0.2 * last) && (ceiling < 0 || used <= ceiling))
            return used;
        last = used;
    }
    bench::fail(QStringLiteral("the app's CPU use never settled"));
    return last;
}

int listedCount()
{
    const bench::HttpReply reply = bench::request(bench::AppUnderTest::port, "GET", "/recordings");
    return reply.status == 200 ? int(QJsonDocument::fromJson(reply.body).array().size()) : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    gst_init(&argc, &argv);
    int runs = 3;
    int cycles = 10;
    QString binary;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--cycles"))
            cycles = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--app"))
            binary = args[i + 1];
    }
    std::printf("memory of the app, %dx%d@60 synthetic device, %d runs, %d listed recordings, %d cycles of %d s\n",
        width, height, runs, listed, cycles, cycleSeconds);

    QTemporaryDir samples;
    const QString sample = QDir(samples.path()).filePath(QStringLiteral("sample.mp4"));
    bench::writePhoneRecording(sample, width, height);

    std::vector<double> empty, listedRss, cycleStart, cycleEnd, cycleGrowth;
    // Steady CPU, in ms per s: the window waiting for a device, and mirroring.
    std::vector<double> waitingCpu, mirroringCpuPerSecond;
    for (int run = 0; run < runs; ++run) {
        double mirroringCpu = 0;
        {
            bench::AppUnderTest reference(QString{}, binary);
            reference.start();
            bench::settle(2000);
            waitingCpu.push_back(waitUntilSteady(reference.pid()) * 1e6 / steadyPeriodMs);
            empty.push_back(bench::residentMiB(reference.pid()));
        }
        {
            bench::AppUnderTest mirror(device(), binary);
            mirror.start();
            mirror.waitUntilMirroring();
            mirroringCpu = waitUntilSteady(mirror.pid());
            mirroringCpuPerSecond.push_back(mirroringCpu * 1e6 / steadyPeriodMs);
            const double start = bench::residentMiB(mirror.pid());
            for (int cycle = 0; cycle < cycles; ++cycle) {
                mirror.startRecording();
                bench::settle(cycleSeconds * 1000);
                mirror.stopRecording();
            }
            if (listedCount() != cycles)
                bench::fail(QStringLiteral("%1 cycles left %2 recordings").arg(cycles).arg(listedCount()));
            waitUntilSteady(mirror.pid());
            const double end = bench::residentMiB(mirror.pid());
            cycleStart.push_back(start);
            cycleEnd.push_back(end);
            cycleGrowth.push_back(end - start);
        }
        {
            bench::AppUnderTest mirror(device(), binary);
            for (int i = 0; i < listed; ++i) {
                const QString name = QStringLiteral("Bench Phone %1.mp4").arg(i + 1, 2, 10, QLatin1Char('0'));
                if (!QFile::copy(sample, QDir(mirror.saveFolder()).filePath(name)))
                    bench::fail(QStringLiteral("cannot copy the sample recording"));
            }
            mirror.start();
            mirror.waitUntilMirroring();
            if (listedCount() != listed)
                bench::fail(QStringLiteral("the app lists %1 recordings, not %2").arg(listedCount()).arg(listed));
            // Loading details keeps the CPU steadily busy too; the loads are over once the app uses
            // about what plain mirroring uses.
            waitUntilSteady(mirror.pid(), std::max(1.25 * mirroringCpu, mirroringCpu + 0.1));
            listedRss.push_back(bench::residentMiB(mirror.pid()));
        }
        std::printf("run %d: empty window %.0f MiB, mirroring + %d listed %.0f MiB, cycles %.0f -> %.0f MiB\n", run + 1,
            empty.back(), listed, listedRss.back(), cycleStart.back(), cycleEnd.back());
        std::fflush(stdout);
    }

    const bench::Spread listedSpread = bench::spread(listedRss);
    const bench::Spread growth = bench::spread(cycleGrowth);
    std::printf("RSS in MiB, median (min–max):\n");
    std::printf(
        "  reference: window, no device, empty folder     %s\n", qPrintable(bench::describe(bench::spread(empty))));
    std::printf("  window + mirroring + %d listed with details    %s   goal <= %.0f: %s\n", listed,
        qPrintable(bench::describe(listedSpread)), listedGoalMiB,
        listedSpread.median <= listedGoalMiB ? "met" : "NOT met");
    std::printf("  mirroring, before the cycles                    %s\n",
        qPrintable(bench::describe(bench::spread(cycleStart))));
    std::printf("  mirroring, after %2d record/stop cycles          %s\n", cycles,
        qPrintable(bench::describe(bench::spread(cycleEnd))));
    std::printf("  growth over the cycles                          %s   goal <= %.0f: %s\n",
        qPrintable(bench::describe(growth)), cyclesGoalMiB, growth.median <= cyclesGoalMiB ? "met" : "NOT met");
    std::printf("steady CPU in ms per s, median (min–max):\n");
    std::printf("  window waiting for a device                     %s\n",
        qPrintable(bench::describe(bench::spread(waitingCpu))));
    std::printf("  window mirroring                                %s\n",
        qPrintable(bench::describe(bench::spread(mirroringCpuPerSecond))));
    return 0;
}
