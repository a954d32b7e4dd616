/*
 * Checks that the account behind a loopback TCP connection can be found from the connection's two
 * addresses, and that a running server sends no reply to another account. A forked child gives up
 * root, connects, reports through one pipe and holds its connection open until a second pipe is
 * closed, so the parent can look it up while it is alive. The server fixture builds on the lookup
 * fixture, and both run over IPv4 and IPv6. Without root the tests are skipped, because the child
 * could not change its account.
 */
#include "http/PeerOwner.h"

#include "library/StudioLink.h"
#include "support/HttpTestClient.h"
#include "http/MirrorServer.h"
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pixmoth;
using pixmoth::http::MirrorServer;
using namespace pixmoth::test;
using namespace std::chrono_literals;

namespace {

constexpr uid_t otherUid = 65534;

// A child process that becomes another account and connects to a loopback port. It makes
// nothing but system calls (no allocation, no lock): it is forked from a process with threads.
class ForeignClient {
public:
    ForeignClient(const char* address, quint16 port, const QByteArray& request)
    {
        // If either pipe fails, m_pid stays -1: report() then answers -100 and the destructor
        // waits for no process.
        if (::pipe2(m_report, O_CLOEXEC) != 0 || ::pipe2(m_release, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        // runChild does not return, so the closes below run in the parent alone. Dropping the
        // parent's write end lets report() see end of file if the child dies without a word,
        // instead of blocking.
        if (m_pid == 0)
            runChild(address, port, request);
        ::close(m_report[1]);
        ::close(m_release[0]);
    }

    ~ForeignClient()
    {
        // Must come before waitpid: the child sleeps until the release pipe closes, so waiting
        // first would hang.
        release();
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        ::close(m_report[0]);
    }

    ForeignClient(const ForeignClient&) = delete;
    ForeignClient& operator=(const ForeignClient&) = delete;

    // The child's report: a negative value is a failure before it could connect, otherwise
    // how many reply bytes it received before the connection ended.
    int report()
    {
        int value = -100;
        if (m_pid <= 0 || ::read(m_report[0], &value, sizeof value) != sizeof value)
            return -100;
        return value;
    }

    // Lets the child close its connection and exit.
    void release()
    {
        if (m_release[1] >= 0) {
            ::close(m_release[1]);
            m_release[1] = -1;
        }
    }

private:
    [[noreturn]] void runChild(const char* address, quint16 port, const QByteArray& request)
    {
        ::close(m_report[0]);
        ::close(m_release[1]);
        const auto say = [this](int value) { (void)!::write(m_report[1], &value, sizeof value); };
        // The user id goes last, because changing the groups and the group id still needs root.
        if (::setgroups(0, nullptr) != 0 || ::setgid(otherUid) != 0 || ::setuid(otherUid) != 0) {
            say(-1);
            ::_exit(1);
        }
        RawClient client;
        if (!client.connect(port, address)) {
            say(-2);
            ::_exit(1);
        }
        const int fd = client.fd();
        int received = 0;
        if (!request.isEmpty()) {
            client.send(request);
            char buffer[4096];
            pollfd wait{ fd, POLLIN, 0 };
            // Reads until the connection ends, fails, or stays silent for five seconds. A
            // connection closed without a reply ends the first round with n <= 0, so received
            // stays 0.
            while (::poll(&wait, 1, 5000) == 1) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                received += int(n);
            }
        }
        // Reported before the blocking read below, so the parent continues while this connection
        // is still open.
        say(received);
        char ignored;
        (void)!::read(m_release[0], &ignored, 1);
        ::_exit(0);
    }

    pid_t m_pid = -1;
    int m_report[2] = { -1, -1 };
    int m_release[2] = { -1, -1 };
};

struct Family {
    const char* label;
    const char* address;
};

void PrintTo(const Family& family, std::ostream* os)
{
    *os << family.label;
}

class PeerOwnerLookup : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a client of another account needs root to be started";
        const asio::ip::address address = asio::ip::make_address(GetParam().address);
        acceptor.open(address.is_v4() ? asio::ip::tcp::v4() : asio::ip::tcp::v6());
        acceptor.bind({ address, 0 });
        // From here the kernel completes connections by itself, which lets a test connect and then
        // accept on one thread.
        acceptor.listen();
    }

    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{ io };
};

TEST_P(PeerOwnerLookup, BothWaysNameTheOwnerOfEachEnd)
{
    // One of our own connections...
    asio::ip::tcp::socket own(io);
    own.connect(acceptor.local_endpoint());
    asio::ip::tcp::socket ownAccepted = acceptor.accept();
    const auto ownPeer = ownAccepted.remote_endpoint();
    const auto ownLocal = ownAccepted.local_endpoint();
    EXPECT_EQ(http::peerOwnerBySocketDiag(ownPeer, ownLocal), ::geteuid());
    EXPECT_EQ(http::peerOwnerByProcTable(ownPeer, ownLocal), ::geteuid());

    // ...and one of another account's.
    ForeignClient client(GetParam().address, acceptor.local_endpoint().port(), {});
    // Waiting for the report first means a connection is already queued. A child that failed stops
    // the test here instead of leaving accept() blocked.
    ASSERT_EQ(client.report(), 0);
    asio::ip::tcp::socket foreign = acceptor.accept();
    const auto peer = foreign.remote_endpoint();
    const auto local = foreign.local_endpoint();
    // Our accepted socket has the same two addresses in reverse and belongs to root, so getting
    // otherUid shows that the client's end was looked up.
    EXPECT_EQ(http::peerOwnerBySocketDiag(peer, local), otherUid);
    EXPECT_EQ(http::peerOwnerByProcTable(peer, local), otherUid);
    EXPECT_EQ(http::peerOwner(peer, local), otherUid);

    // An address pair no socket has: nobody.
    const asio::ip::tcp::endpoint nowhere(peer.address(), 1);
    EXPECT_EQ(http::peerOwnerBySocketDiag(nowhere, local), std::nullopt);
    EXPECT_EQ(http::peerOwnerByProcTable(nowhere, local), std::nullopt);

    // Once the other program has closed its end, what is left of it names no owner.
    client.release();
    std::error_code error;
    char byte;
    // Blocks until the child's close arrives, so the lookups below cannot run too early. The end
    // of file lands in error instead of being thrown.
    foreign.read_some(asio::buffer(&byte, 1), error);
    foreign.close();
    EXPECT_EQ(http::peerOwnerBySocketDiag(peer, local), std::nullopt);
    EXPECT_EQ(http::peerOwnerByProcTable(peer, local), std::nullopt);
}

class OwnerOnlyService : public PeerOwnerLookup {
protected:
    void SetUp() override
    {
        PeerOwnerLookup::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be checked again
        // here.
        if (IsSkipped())
            return;
        server = std::make_unique<MirrorServer>(nullptr, nullptr, nullptr, &studio, 0);
        server->start();
        ASSERT_TRUE(server->isListening());
    }

    // Declared before the server, which holds a pointer to it, and therefore destroyed after it.
    library::StudioLink studio;
    std::unique_ptr<MirrorServer> server;
};

TEST_P(OwnerOnlyService, AnotherAccountGetsNoReplyAndTheOwnerIsServed)
{
    StdoutCapture output;
    for (const QByteArray& request :
        { requestBytes("GET", "/status"), requestBytes("POST", "/record/start"), requestBytes("GET", "/recordings") }) {
        int received = -100;
        runOffMainThread([&] {
            ForeignClient client(GetParam().address, server->port(), request);
            received = client.report();
        });
        EXPECT_EQ(received, 0) << request.constData();
    }
    const QString printed = output.take();
    // Three connections were refused but one line is expected: the message is not repeated for the
    // same uid.
    EXPECT_EQ(printed.count(QStringLiteral("[HTTP] Refused a connection of uid 65534")), 1) << printed.toStdString();

    HttpReply reply;
    runOffMainThread([&] { reply = exchange(server->port(), requestBytes("GET", "/status"), GetParam().address); });
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(output.take().isEmpty());
}

const Family families[] = { { "IPv4", "127.0.0.1" }, { "IPv6", "::1" } };
INSTANTIATE_TEST_SUITE_P(Loopback, PeerOwnerLookup, ::testing::ValuesIn(families),
    [](const auto& info) { return std::string(info.param.label); });
INSTANTIATE_TEST_SUITE_P(Loopback, OwnerOnlyService, ::testing::ValuesIn(families),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
