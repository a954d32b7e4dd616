/*
 * Runs a real MirrorServer on loopback ports and checks what clients see on the wire: replies and
 * refusals, connections dropped for size, time or number, the ordered stop, and ports that cannot
 * be bound. The fixture starts a fresh server for each test on a port the system picks, with a
 * StudioLink that tests inspect to see whether a request was noticed. Clients that need several
 * steps are scripted inside runOffMainThread and leave their results in locals, which are checked
 * after it returns. The MirrorServerListen tests build their own servers, because they need a port
 * that is already taken or control over the server's lifetime.
 */
#include "http/MirrorServer.h"

#include "core/AppInfo.h"
#include "http/Connection.h"
#include "library/StudioLink.h"
#include "support/HttpTestClient.h"
#include "support/TestSupport.h"

#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pixmoth;
using pixmoth::http::MirrorServer;
using namespace pixmoth::test;
using namespace std::chrono_literals;

namespace {

// The server gets a plain pointer to the studio link, so the link is declared first and therefore
// destroyed last.
class MirrorServerTest : public ::testing::Test {
protected:
    void SetUp() override { startServer(); }

    // Port 0 lets the system choose, which keeps parallel runs from colliding; the real number can
    // be read only once the server listens. A failed ASSERT leaves just this helper, and port then
    // keeps its earlier value.
    void startServer(std::chrono::steady_clock::duration headTimeout = MirrorServer::defaultHeadTimeout)
    {
        server = std::make_unique<MirrorServer>(nullptr, nullptr, nullptr, studio.get(), 0);
        server->setHeadTimeout(headTimeout);
        server->start();
        ASSERT_TRUE(server->isListening());
        port = server->port();
    }

    std::unique_ptr<library::StudioLink> studio = std::make_unique<library::StudioLink>();
    std::unique_ptr<MirrorServer> server;
    quint16 port = 0;
};

TEST_F(MirrorServerTest, StatusWithGoneObjectsUsesTheDefaults)
{
    const HttpReply reply = exchange(port, requestBytes("GET", "/status"));
    ASSERT_EQ(reply.status, 200) << reply.raw.constData();
    // The server ends the connection after one reply, as its Connection: close line announces.
    EXPECT_TRUE(reply.closed);
    EXPECT_FALSE(reply.head.contains("Access-Control"));
    EXPECT_EQ(reply.header("content-type"), QStringLiteral("application/json"));
    EXPECT_EQ(reply.header("content-length"), QString::number(reply.body.size()));
    const QJsonObject status = reply.json().object();
    // The ten checks below cover one key each, so a key added to the status fails here until it
    // gets a check of its own.
    EXPECT_EQ(status.size(), 10);
    EXPECT_EQ(status.value("app"), QJsonValue("pixmoth-mirror"));
    EXPECT_EQ(status.value("version"), QJsonValue(core::applicationVersion()));
    EXPECT_EQ(status.value("connected"), QJsonValue(false));
    // A missing key would read as undefined, for which isNull() is false, so this also proves that
    // the key is present.
    EXPECT_TRUE(status.value("device").isNull());
    EXPECT_EQ(status.value("width"), QJsonValue(0));
    EXPECT_EQ(status.value("height"), QJsonValue(0));
    EXPECT_EQ(status.value("recording"), QJsonValue(false));
    EXPECT_EQ(status.value("finishing"), QJsonValue(false));
    EXPECT_EQ(status.value("duration"), QJsonValue(0));
    EXPECT_TRUE(status.value("lastFile").isNull());
    // Without an origin the studio link is not told.
    EXPECT_FALSE(studio->isConnected());
    EXPECT_FALSE(studio->isTimerRunning());
}

TEST_F(MirrorServerTest, StatusWithOriginMarksTheStudioSeenAndEchoesTheOrigin)
{
    const HttpReply reply = exchange(port, requestBytes("GET", "/status", "Origin: http://LocalHost:5173\r\n"));
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("access-control-allow-origin"), QStringLiteral("http://LocalHost:5173"));
    EXPECT_EQ(reply.header("vary"), QStringLiteral("Origin"));
    // The reply echoes the origin with its capitals, while the link keeps only the host, in lower
    // case and without the port.
    EXPECT_EQ(studio->host(), std::optional(QStringLiteral("localhost")));

    // A studio link that is gone is skipped; the status is still served.
    studio.reset();
    const HttpReply later = exchange(port, requestBytes("GET", "/status", "Origin: http://localhost\r\n"));
    EXPECT_EQ(later.status, 200);
    EXPECT_EQ(later.json().object().size(), 10);
}

// The order matters little between requests, but the timer checks do depend on it: nothing before
// them in this test may have marked the studio as seen.
TEST_F(MirrorServerTest, RefusalsPreflightAndUnknownRoutesOnTheWire)
{
    const HttpReply refusedOrigin = exchange(port, requestBytes("GET", "/status", "Origin: https://evil.example\r\n"));
    EXPECT_EQ(refusedOrigin.status, 403);
    EXPECT_EQ(refusedOrigin.json().object(), (QJsonObject{ { "ok", false }, { "error", "origin not allowed" } }));
    // Without these lines a browser does not let the page read the reply, although the body gives
    // the reason.
    EXPECT_FALSE(refusedOrigin.head.contains("Access-Control"));

    const HttpReply rebinding = exchange(port, "GET /status HTTP/1.1\r\nHost: rebind.example:7777\r\n\r\n");
    EXPECT_EQ(rebinding.status, 403);
    EXPECT_EQ(rebinding.json().object(), (QJsonObject{ { "ok", false }, { "error", "host not allowed" } }));
    EXPECT_FALSE(rebinding.head.contains("Access-Control"));
    EXPECT_FALSE(studio->isTimerRunning());

    // A preflight is answered for a path that has no route, so the later request, not this one,
    // decides whether the path exists.
    const HttpReply preflight = exchange(port,
        requestBytes("OPTIONS", "/anything",
            "Origin: https://studio.pixmoth.app\r\nAccess-Control-Request-Private-Network: true\r\n"));
    // The private network line appears because the request asked for it, and it takes the place of
    // extra headers, after Vary and before Content-Length.
    EXPECT_EQ(preflight.raw,
        QByteArray("HTTP/1.1 204 No Content\r\n"
                   "Access-Control-Allow-Origin: https://studio.pixmoth.app\r\n"
                   "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                   "Access-Control-Allow-Headers: Content-Type, Range\r\n"
                   "Access-Control-Expose-Headers: Content-Length, Content-Range\r\n"
                   "Vary: Origin\r\n"
                   "Access-Control-Allow-Private-Network: true\r\n"
                   "Content-Length: 0\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"));
    EXPECT_FALSE(studio->isTimerRunning());

    // Routes match exactly, so the trailing slash makes this a different path. A request with
    // neither Host nor Origin is not refused either; it gets as far as the 404.
    const HttpReply unknown = exchange(port, "GET /status/ HTTP/1.1\r\n\r\n");
    EXPECT_EQ(unknown.raw,
        QByteArray(
            "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"));
    EXPECT_TRUE(unknown.closed);
}

TEST_F(MirrorServerTest, SplitHeadIsAssembled)
{
    HttpReply reply;
    // An ASSERT inside the lambda leaves only the lambda. After a failed step the checks below
    // still run, on whatever the reply holds by then.
    runOffMainThread([&] {
        RawClient client;
        ASSERT_TRUE(client.connect(port));
        // The cuts fall inside the path, inside a header name and inside the final \r\n\r\n, which
        // arrives as "\r", "\n" and "\r\n". A search for the end of the head that looked only at
        // the newest piece would never find it.
        for (const char* piece : { "GET /sta", "tus HTTP/1.1\r\nOri", "gin: http://localhost\r", "\n", "\r\n" }) {
            ASSERT_TRUE(client.send(piece));
            std::this_thread::sleep_for(20ms); // separate segments
        }
        reply = client.readReply();
    });
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("access-control-allow-origin"), QStringLiteral("http://localhost"));
}

TEST_F(MirrorServerTest, HalfClosedRequestIsAnswered)
{
    HttpReply reply;
    runOffMainThread([&] {
        RawClient client;
        ASSERT_TRUE(client.connect(port));
        ASSERT_TRUE(client.send(requestBytes("GET", "/status")));
        // Ends the sending side only. The server must not take this for a client that has gone,
        // since the complete head is already on its way and the client still reads.
        client.shutdownWrite();
        reply = client.readReply();
    });
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json().object().value("app"), QJsonValue("pixmoth-mirror"));
}

TEST_F(MirrorServerTest, ConnectionsEndingWithoutACompleteHeadGetNoReply)
{
    // In order: nothing at all, a head lacking its blank line, a finished head whose request line
    // has one word, and bare line feeds, which do not end a head.
    const QByteArray cases[] = { QByteArray(), QByteArray("GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n"),
        QByteArray("GET\r\n\r\n"), QByteArray("GET /status HTTP/1.1\nHost: x\n\n") };
    for (const QByteArray& bytes : cases) {
        HttpReply reply;
        runOffMainThread([&] {
            RawClient client;
            ASSERT_TRUE(client.connect(port));
            ASSERT_TRUE(client.send(bytes));
            // Tells the server that no more bytes will come, so the incomplete cases end now and
            // not at the head timeout.
            client.shutdownWrite();
            reply = client.readReply();
        });
        EXPECT_TRUE(reply.closed) << bytes.constData();
        EXPECT_TRUE(reply.raw.isEmpty()) << bytes.constData();
    }
}

TEST_F(MirrorServerTest, BodyAfterTheHeadIsIgnored)
{
    // The body holds the text of a second request. If the server went on reading requests after
    // the first head, a second status line would show up in the count below.
    const QByteArray body = "{\"x\":1}GET /status HTTP/1.1\r\n\r\n";
    const HttpReply reply = exchange(port,
        "POST /nothing HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n\r\n" + body);
    EXPECT_EQ(reply.status, 404);
    EXPECT_TRUE(reply.body.isEmpty());
    EXPECT_EQ(reply.raw.count("HTTP/1.1"), 1);
}

// No line end is ever sent, so only the size can end this before the head timeout. Together with
// the next test it places the limit between roughly 60000 and 70000 bytes.
TEST_F(MirrorServerTest, OversizedHeadIsDroppedWithoutReply)
{
    HttpReply reply;
    runOffMainThread([&] {
        RawClient client;
        ASSERT_TRUE(client.connect(port));
        client.send(QByteArray(70000, 'a')); // the server may drop us before all of it is taken
        reply = client.readReply();
    });
    EXPECT_TRUE(reply.closed);
    EXPECT_TRUE(reply.raw.isEmpty());
}

TEST_F(MirrorServerTest, LargeHeadWithinTheLimitIsAnswered)
{
    const QByteArray filler = "X-Filler: " + QByteArray(60000, 'f') + "\r\n";
    const HttpReply reply = exchange(port, requestBytes("GET", "/nothing", filler));
    EXPECT_EQ(reply.status, 404);
}

TEST_F(MirrorServerTest, TwoClientsAtOnceGetTheirOwnReplies)
{
    HttpReply first;
    HttpReply second;
    runOffMainThread([&] {
        RawClient a;
        RawClient b;
        ASSERT_TRUE(a.connect(port));
        ASSERT_TRUE(b.connect(port));
        // Both heads lack just their blank line. The client that connected second finishes first,
        // so a buffer or reply shared between connections would show up as the wrong origin or
        // status.
        ASSERT_TRUE(a.send("GET /status HTTP/1.1\r\nOrigin: http://localhost:1111\r\n"));
        ASSERT_TRUE(b.send("GET /missing HTTP/1.1\r\nOrigin: http://localhost:2222\r\n"));
        ASSERT_TRUE(b.send("\r\n"));
        second = b.readReply();
        ASSERT_TRUE(a.send("\r\n"));
        first = a.readReply();
    });
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.header("access-control-allow-origin"), QStringLiteral("http://localhost:1111"));
    EXPECT_EQ(second.status, 404);
    EXPECT_EQ(second.header("access-control-allow-origin"), QStringLiteral("http://localhost:2222"));
    EXPECT_EQ(second.raw.count("HTTP/1.1"), 1);
}

TEST_F(MirrorServerTest, IdleConnectionStaysOpenUntilItsHeadArrives)
{
    HttpReply reply;
    bool idle = false;
    runOffMainThread([&] {
        RawClient client;
        ASSERT_TRUE(client.connect(port));
        ASSERT_TRUE(client.send("GET /nothing HTTP/1.1\r\n"));
        // Idle means still open with nothing received. The pause is well inside the default head
        // timeout, which a shorter default would turn into a close.
        idle = client.isIdle(300ms);
        ASSERT_TRUE(client.send("\r\n"));
        reply = client.readReply();
    });
    EXPECT_TRUE(idle);
    EXPECT_EQ(reply.status, 404);
}

TEST_F(MirrorServerTest, SilentConnectionsPastTheBoundCloseTheLongestIdleFirst)
{
    // The sequence below needs a bound of at least 4, because clients 0 to 3 must all be waiting
    // before the first one is closed.
    constexpr std::size_t bound = MirrorServer::maxWaitingConnections;
    // Held by pointer, so the talker reference stays valid when later clients make the vector
    // grow.
    std::vector<std::unique_ptr<RawClient>> clients;
    std::vector<bool> closed;
    HttpReply talkerReply;
    runOffMainThread([&] {
        const auto open = [&] {
            clients.push_back(std::make_unique<RawClient>());
            return clients.back()->connect(port);
        };
        while (clients.size() < bound)
            ASSERT_TRUE(open());
        RawClient& talker = *clients[1];
        // Part of a head is activity: the talker is now the one idle the shortest.
        ASSERT_TRUE(talker.send("GET /nothing HTTP/1.1\r\n"));
        // Each answered client arrived while `bound` others waited, and made room for itself.
        EXPECT_EQ(exchange(port, "GET /nothing HTTP/1.1\r\n\r\n").status, 404);
        // The first answered client pushed out client 0 and has left, so bound - 1 are waiting.
        // This one fills the gap and closes nobody; the next pushes out client 2, as client 1 has
        // just spoken.
        ASSERT_TRUE(open());
        ASSERT_TRUE(open());
        // The bound is reached again, so this client pushes out number 3, by now the longest idle.
        EXPECT_EQ(exchange(port, "GET /nothing HTTP/1.1\r\n\r\n").status, 404);
        // Taken before the talker completes its head, since its answer would end that connection
        // too and hide whether it had been spared.
        for (std::size_t i = 0; i < clients.size(); ++i)
            closed.push_back(i == 1 ? !talker.isIdle(0ms) : !clients[i]->isIdle(0ms));
        ASSERT_TRUE(talker.send("\r\n"));
        talkerReply = talker.readReply();
    });
    // A failed ASSERT in the lambda would leave this list short; stopping here keeps the
    // comparison below meaningful.
    ASSERT_EQ(closed.size(), bound + 2);
    // The three idle the longest, in the order they arrived; the talker was spared.
    std::vector<bool> expected(bound + 2, false);
    expected[0] = expected[2] = expected[3] = true;
    EXPECT_EQ(closed, expected);
    EXPECT_EQ(talkerReply.status, 404);
}

TEST_F(MirrorServerTest, HeadNotCompleteInTimeIsClosedWithoutReply)
{
    // The fixture's server uses the default timeout, so it is replaced by one that waits 200 ms.
    server.reset();
    startServer(200ms);
    HttpReply reply;
    runOffMainThread([&] {
        RawClient client;
        ASSERT_TRUE(client.connect(port));
        ASSERT_TRUE(client.send("GET /status HTTP/1.1\r\n"));
        // The client sends nothing more and keeps its side open, so the end it sees here can only
        // come from the server.
        reply = client.readReply();
    });
    EXPECT_TRUE(reply.closed);
    EXPECT_TRUE(reply.raw.isEmpty());

    // A head that completes in time is answered by the same server.
    EXPECT_EQ(exchange(port, "GET /nothing HTTP/1.1\r\n\r\n").status, 404);
}

// Stops the server in order and runs the event loop until it says it has stopped.
bool stopInOrder(MirrorServer& server)
{
    bool stopped = false;
    server.stop([&] { stopped = true; });
    // The callback must not run from inside stop(), even when there is nothing left to close, so
    // callers can rely on stop() returning first.
    EXPECT_FALSE(stopped);
    return waitUntil([&] { return stopped; });
}

TEST_F(MirrorServerTest, StopEndsAtOnceWithClientsThatNeverSentARequest)
{
    // Far longer than the test's waits: only connections with a reply under way may hold a stop.
    server->setStopTimeout(60s);
    // Declared outside the lambda so that both sockets are still open when the server stops.
    RawClient silent;
    RawClient halfHead;
    runOffMainThread([&] {
        ASSERT_TRUE(silent.connect(port));
        ASSERT_TRUE(halfHead.connect(port));
        ASSERT_TRUE(halfHead.send("GET /status HTTP/1.1\r\n"));
        // Both are accepted and waiting once a later client has been answered.
        EXPECT_EQ(exchange(port, "GET /nothing HTTP/1.1\r\n\r\n").status, 404);
    });
    ASSERT_TRUE(stopInOrder(*server));
    EXPECT_FALSE(server->isListening());
    HttpReply first;
    HttpReply second;
    // The clients look only after the stop: each must find its connection ended and no bytes sent,
    // not even for the half head.
    runOffMainThread([&] {
        first = silent.readReply(2s);
        second = halfHead.readReply(2s);
    });
    for (const HttpReply* reply : { &first, &second }) {
        EXPECT_TRUE(reply->closed);
        EXPECT_TRUE(reply->raw.isEmpty());
    }
    RawClient late;
    // The listening socket is gone as well, so a new connection is refused.
    EXPECT_FALSE(late.connect(port));
}

TEST_F(MirrorServerTest, StopCutsAClientThatKeepsItsConnectionAfterTheReplyAtItsBound)
{
    // Shorter than the wait for a peer's end after a reply, which would otherwise hold the stop.
    static_assert(std::chrono::milliseconds(300) < http::Connection::lingerTimeout);
    // The bound for the whole stop, after which connections that still linger are cut.
    server->setStopTimeout(300ms);
    // Outlives the lambda, so its side stays open during the stop and the server never sees the
    // peer's end.
    RawClient keepAlive;
    HttpReply reply;
    runOffMainThread([&] {
        ASSERT_TRUE(keepAlive.connect(port));
        ASSERT_TRUE(keepAlive.send(requestBytes("GET", "/status")));
        // Everything arrives, and the client keeps its side open.
        reply = keepAlive.readReply();
    });
    ASSERT_EQ(reply.status, 200);
    bool stopped = false;
    server->stop([&] { stopped = true; });
    // The wait is 300 ms shorter than the linger time, so a stop that simply sat out the linger
    // would normally miss it. The static_assert above keeps this limit positive.
    EXPECT_TRUE(waitUntil([&] { return stopped; },
        std::chrono::duration_cast<std::chrono::milliseconds>(http::Connection::lingerTimeout - 300ms)));
    EXPECT_FALSE(server->isListening());
}

TEST_F(MirrorServerTest, StopOfAServerThatNeverListenedStillAnswers)
{
    // The callback is owed even if start() was never called, or whoever waits for it would hang.
    MirrorServer unstarted(nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(stopInOrder(unstarted));

    StdoutCapture output;
    // The fixture's server already holds this port, so start() has to fail.
    MirrorServer refused(nullptr, nullptr, nullptr, nullptr, port);
    refused.start();
    ASSERT_FALSE(refused.isListening());
    EXPECT_TRUE(stopInOrder(refused));
    EXPECT_TRUE(output.take().startsWith(QStringLiteral("[HTTP] Cannot listen on %1:").arg(port)));

    // The one that holds the port is still serving.
    EXPECT_EQ(exchange(port, requestBytes("GET", "/status")).status, 200);
}

TEST_F(MirrorServerTest, ServesIPv6Loopback)
{
    RawClient probe;
    // Used only to find out whether the machine has an IPv6 loopback; otherwise the test is
    // skipped, not failed.
    if (!probe.connect(port, "::1"))
        GTEST_SKIP() << "no IPv6 loopback here";
    // The brackets are part of the Host syntax for IPv6 addresses, and the port in it need not
    // match the one connected to.
    const HttpReply reply = exchange(port, "GET /status HTTP/1.1\r\nHost: [::1]:7777\r\n\r\n", "::1");
    EXPECT_EQ(reply.status, 200);
}

// A free loopback port of IPv4 or (alone) IPv6 that another program holds, bound and listening
// until it goes; port() is 0 when it could not be taken.
class HeldLoopbackPort {
public:
    explicit HeldLoopbackPort(int family)
        : m_fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        // Zeroed storage leaves the port at 0, so bind() picks a free one that getsockname() reads
        // back below.
        sockaddr_storage address = {};
        socklen_t length = 0;
        if (family == AF_INET6) {
            const int only = 1;
            ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
            auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&address);
            ipv6->sin6_family = AF_INET6;
            ipv6->sin6_addr = in6addr_loopback;
            length = sizeof(sockaddr_in6);
        } else {
            auto* ipv4 = reinterpret_cast<sockaddr_in*>(&address);
            ipv4->sin_family = AF_INET;
            ipv4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(sockaddr_in);
        }
        auto* any = reinterpret_cast<sockaddr*>(&address);
        // The checks run in order and stop at the first failure. Each failure leaves m_port at 0,
        // which the tests assert against.
        if (m_fd < 0 || ::bind(m_fd, any, length) != 0 || ::listen(m_fd, 1) != 0
            || ::getsockname(m_fd, any, &length) != 0)
            return;
        // The address holds the port in network byte order.
        m_port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    }
    ~HeldLoopbackPort()
    {
        // The descriptor is negative when socket() failed, and then there is nothing to close.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    Q_DISABLE_COPY_MOVE(HeldLoopbackPort)

    quint16 port() const { return m_port; }

private:
    int m_fd;
    quint16 m_port = 0;
};

// A port of one loopback taken by another program, and what the service says of it: its output
// and the studio link's problem.
struct TakenLoopback {
    explicit TakenLoopback(int family)
        : held(family)
    {
    }

    // Taken before any server exists, so the server is the one that finds the port in use.
    HeldLoopbackPort held;
    // Captures from construction on, so it has to be in place before the server starts and prints.
    StdoutCapture output;
    library::StudioLink studio;
};

TEST(MirrorServerListen, TakenPortPrintsOneLineAndLeavesTheServiceOff)
{
    TakenLoopback taken(AF_INET);
    const quint16 port = taken.held.port();
    // Port 0 would make the server pick a free port and listen, and the test would check nothing.
    ASSERT_NE(port, 0);
    {
        // The inner scope destroys the server first, which shows that the problem stays on the
        // studio link after the server has gone.
        MirrorServer server(nullptr, nullptr, nullptr, &taken.studio, port);
        server.start();
        EXPECT_FALSE(server.isListening());
        EXPECT_EQ(server.port(), 0);
    }
    // A single arg() fills both %1 places, so the port is expected twice. Comparing the whole
    // output also proves that nothing else was printed.
    EXPECT_EQ(taken.output.take(),
        QStringLiteral("[HTTP] Cannot listen on %1: Address already in use (127.0.0.1:%1)\n").arg(port));
    EXPECT_EQ(taken.studio.serviceProblem(),
        QStringLiteral(
            "Pixmoth Studio may not reach the app: it cannot listen on 127.0.0.1:%1 (Address already in use).")
            .arg(port));
}

TEST(MirrorServerListen, TakenIPv6LoopbackIsPrintedAndShownWhileIPv4IsServed)
{
    // Another program holds [::1] on the port; clients that reach "localhost" over IPv6 would talk to it.
    TakenLoopback taken(AF_INET6);
    const quint16 port = taken.held.port();
    ASSERT_NE(port, 0);
    QSignalSpy problemChanged(&taken.studio, &library::StudioLink::serviceProblemChanged);
    MirrorServer server(nullptr, nullptr, nullptr, &taken.studio, port);
    server.start();
    // One loopback is enough to count as listening; the other is reported as a problem but does
    // not stop the service.
    ASSERT_TRUE(server.isListening());
    EXPECT_EQ(taken.output.take(),
        QStringLiteral("[HTTP] Cannot listen on %1: Address already in use ([::1]:%1)\n").arg(port));
    // One failed loopback means one notification, with no passing state in between.
    EXPECT_EQ(problemChanged.count(), 1);
    EXPECT_TRUE(taken.studio.serviceProblem().contains(QStringLiteral("[::1]:%1").arg(port)))
        << taken.studio.serviceProblem().toStdString();
    EXPECT_EQ(exchange(port, requestBytes("GET", "/status")).status, 200);
}

TEST(MirrorServerListen, BothLoopbacksFreeLeaveNoProblem)
{
    StdoutCapture output;
    library::StudioLink studio;
    MirrorServer server(nullptr, nullptr, nullptr, &studio, 0);
    server.start();
    ASSERT_TRUE(server.isListening());
    // Port 0 was asked for, yet the one number from port() must also work over IPv6, so both
    // loopbacks have to share it.
    EXPECT_EQ(exchange(server.port(), requestBytes("GET", "/status"), "::1").status, 200);
    EXPECT_TRUE(studio.serviceProblem().isEmpty());
    EXPECT_TRUE(output.take().isEmpty());
}

TEST(MirrorServerListen, ChildProgramsDoNotInheritTheListener)
{
    auto server = std::make_unique<MirrorServer>(nullptr, nullptr, nullptr, nullptr, 0);
    server->start();
    ASSERT_TRUE(server->isListening());
    const quint16 port = server->port();
    QProcess child;
    // Started while the server listens. A descriptor not marked close-on-exec would pass into this
    // process, which sleeps long enough to outlast the check.
    child.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    ASSERT_TRUE(child.waitForStarted());
    server.reset();
    // A child still holding the listening socket would keep accepting on the port.
    RawClient client;
    EXPECT_FALSE(client.connect(port));
    // Without the kill, the wait below would last as long as the sleep.
    child.kill();
    child.waitForFinished();
}

TEST(MirrorServerListen, KeepsAcceptingAfterRunningOutOfDescriptors)
{
    MirrorServer server(nullptr, nullptr, nullptr, nullptr, 0);
    server.start();
    ASSERT_TRUE(server.isListening());

    // The limit applies to the whole process, so it has to be put back for the tests that follow.
    rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup() returns the lowest free number, which tells roughly how many descriptors are in use.
    // It is closed again at once.
    const int highest = ::dup(0);
    ::close(highest);
    rlimit low = saved;
    // The limit is one above the highest number allowed: with highest at 20 it becomes 36, leaving
    // 20 to 35. That keeps the filling loop short.
    low.rlim_cur = rlim_t(highest + 16);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

    // Created before the fillers, while descriptors are still to be had.
    StdoutCapture output;
    std::vector<int> fillers;
    for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
        fillers.push_back(fd);
    ASSERT_FALSE(fillers.empty());
    // Exactly one descriptor for the client; the server's accept then finds none.
    ::close(fillers.back());
    // Removed from the list too, since the client is about to reuse this number and the cleanup
    // loop would close it.
    fillers.pop_back();
    RawClient client;
    // Succeeds although the server cannot accept yet, because the kernel completes the handshake
    // and queues the connection.
    ASSERT_TRUE(client.connect(server.port()));
    ASSERT_TRUE(client.send("GET /nothing HTTP/1.1\r\n\r\n"));
    // Neither answered nor closed: the connection waits in the queue. The result is checked only
    // after the descriptors and the limit are restored.
    const bool unanswered = client.isIdle(300ms);

    for (int fd : fillers)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    // With descriptors free again the server must pick up the queued client by itself, with no new
    // connection to prompt it.
    const HttpReply reply = client.readReply();
    EXPECT_TRUE(unanswered);
    EXPECT_EQ(reply.status, 404);
    // Running out of descriptors is passed over without a line on standard output.
    EXPECT_EQ(output.take(), QString());
}

} // namespace
