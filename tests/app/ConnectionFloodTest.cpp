#include "support/AppProcess.h"
#include "support/HttpTestClient.h"
#include "support/TestSupport.h"
#include "support/ProcessStatus.h"

#include <QDir>
#include <QFile>
#include <iostream>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace pixmoth::test;

namespace {

constexpr int floodSize = 20000;

int openDescriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// The process's resident memory in KiB, for the log: a figure, not a check (see bench/).
qint64 residentKiB(qint64 pid)
{
    return processStatusKiB(pid, "VmRSS");
}

int connectSilently()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(AppProcess::port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A process holding `count` connections that send nothing, so that no one process needs more
// descriptors than an ordinary account has. It reports how many it opened, then holds them
// until its control pipe closes.
class SilentClients {
public:
    explicit SilentClients(int count)
    {
        int report[2];
        int control[2];
        if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(control, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only plain system calls from here on. Nothing else of the parent's is held: an
            // earlier helper's control pipe must end when the parent closes it.
            rlimit limit = {};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            for (int fd = 3; fd < int(limit.rlim_cur); ++fd)
                if (fd != report[1] && fd != control[0])
                    ::close(fd);
            int opened = 0;
            while (opened < count && connectSilently() >= 0)
                ++opened;
            (void)!::write(report[1], &opened, sizeof opened);
            char byte;
            while (::read(control[0], &byte, 1) > 0) { }
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(control[0]);
        m_control = control[1];
        if (::read(report[0], &m_opened, sizeof m_opened) != ssize_t(sizeof m_opened))
            m_opened = 0;
        ::close(report[0]);
    }
    ~SilentClients() { closeAll(); }
    SilentClients(const SilentClients&) = delete;
    SilentClients& operator=(const SilentClients&) = delete;

    int opened() const { return m_opened; }
    // Closes the connections and waits until they are closed.
    void closeAll()
    {
        if (m_control >= 0)
            ::close(std::exchange(m_control, -1));
        if (m_pid > 0)
            ::waitpid(std::exchange(m_pid, -1), nullptr, 0);
    }

private:
    pid_t m_pid = -1;
    int m_control = -1;
    int m_opened = 0;
};

TEST(ConnectionFlood, TwentyThousandSilentConnectionsNeitherStarveNorFillTheApp)
{
    constexpr int perProcess = 2000;
    AppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    const int before = openDescriptors(app.pid());
    const qint64 residentBefore = residentKiB(app.pid());
    qint64 residentMost = residentBefore;

    std::vector<std::unique_ptr<SilentClients>> flood;
    int most = before;
    int opened = 0;
    bool answered = true;
    while (opened < floodSize) {
        flood.push_back(std::make_unique<SilentClients>(perProcess));
        ASSERT_EQ(flood.back()->opened(), perProcess) << "after " << opened << " connections";
        opened += perProcess;
        // The window's main loop answers /status all through the flood.
        answered = answered && exchange(AppProcess::port, requestBytes("GET", "/status")).status == 200;
        most = std::max(most, openDescriptors(app.pid()));
        residentMost = std::max(residentMost, residentKiB(app.pid()));
    }
    EXPECT_TRUE(answered);
    // The connections waiting for a request are bounded; the rest were closed, oldest first.
    EXPECT_LE(most, before + 256 + 16) << "descriptors: " << before << " before, " << most << " at most";

    for (auto& clients : flood)
        clients->closeAll();
    EXPECT_EQ(exchange(AppProcess::port, requestBytes("GET", "/status")).status, 200);
    std::cout << "app descriptors " << before << " before, " << most << " at most; resident KiB " << residentBefore
              << " before, " << residentMost << " at most, " << residentKiB(app.pid()) << " after" << std::endl;
    EXPECT_TRUE(app.isRunning());
    EXPECT_TRUE(app.stop());
}

} // namespace
