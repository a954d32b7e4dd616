/*
 * Checks the decisions made about a request before and around its handler: which origins and hosts
 * are accepted, which handler a method and path lead to, and how a download path becomes a file
 * path and content type. Nearly everything is a table of inputs and expected results, run without
 * a server or a socket. Refusals and preflights go one step further: their handlers are called
 * directly and the bytes of the reply are examined.
 */
#include "http/Router.h"

#include "core/AppInfo.h"
#include "http/DownloadName.h"
#include "http/Endpoints.h"
#include "http/OriginPolicy.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace pixmoth::http;

namespace {

TEST(OriginPolicy, OriginTable)
{
    // Passed in explicitly, so the table does not depend on the domains configured for the build.
    // The next test covers those.
    const QStringList domains{ QStringLiteral("pixmoth.app"), QStringLiteral("pixmoth.dev") };
    // A missing header is accepted while an empty one is refused, hence the optional. The host
    // alone decides, in any letter case and with any port or scheme, which is why the ftp entry
    // passes. A domain also admits its subdomains, but the match must start at a dot:
    // studio.pixmoth.app passes and evilpixmoth.app does not. Accepted origins are copied into
    // reply headers, so a value with a line break must be refused or it could add header lines of
    // its own.
    const std::pair<std::optional<QString>, bool> table[] = {
        { std::nullopt, true },
        { QStringLiteral("http://localhost"), true },
        { QStringLiteral("http://localhost:5173"), true },
        { QStringLiteral("http://LOCALHOST:5173"), true },
        { QStringLiteral("https://127.0.0.1:8443"), true },
        { QStringLiteral("http://[::1]:3000"), true },
        { QStringLiteral("http://[0:0:0:0:0:0:0:1]"), true },
        { QStringLiteral("https://pixmoth.app"), true },
        { QStringLiteral("https://studio.pixmoth.app"), true },
        { QStringLiteral("https://a.b.Studio.PIXMOTH.app:444"), true },
        { QStringLiteral("https://preview.pixmoth.dev"), true },
        { QStringLiteral("ftp://pixmoth.app"), true },
        { QStringLiteral("https://evilpixmoth.app"), false },
        { QStringLiteral("https://pixmoth.app.evil.com"), false },
        { QStringLiteral("https://localhost.evil.com"), false },
        { QStringLiteral("http://127.0.0.2"), false },
        { QStringLiteral("null"), false },
        { QStringLiteral("not a url"), false },
        { QStringLiteral(""), false },
        { QStringLiteral("http://"), false },
        { QStringLiteral("file://"), false },
        { QStringLiteral("http://localhost\nX-Injected: 1"), false },
        { QStringLiteral("http://localhost\rX: 1"), false },
    };
    for (const auto& [origin, allowed] : table)
        EXPECT_EQ(isAllowedOrigin(origin, domains), allowed) << origin.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(OriginPolicy, BuildDomainsAreUsed)
{
    // Guards the loop below, which would pass without checking anything if the list were empty.
    ASSERT_EQ(pixmoth::core::studioDomains().size(), 2);
    for (const QString& domain : pixmoth::core::studioDomains())
        EXPECT_TRUE(isAllowedOrigin(QStringLiteral("https://www.") + domain)) << domain.toStdString();
    // The address the application itself uses for the studio has to pass its own policy. Without a
    // second argument the build's domains apply.
    EXPECT_TRUE(isAllowedOrigin(pixmoth::core::studioURL().toString()));
}

TEST(OriginPolicy, HostTable)
{
    const std::pair<std::optional<QString>, bool> table[] = {
        { std::nullopt, true },
        { QStringLiteral("localhost"), true },
        { QStringLiteral("LocalHost:7777"), true },
        { QStringLiteral("127.0.0.1"), true },
        { QStringLiteral("127.0.0.1:7777"), true },
        { QStringLiteral("[::1]"), true },
        { QStringLiteral("[::1]:7777"), true },
        { QStringLiteral("evil.example"), false },
        { QStringLiteral("evil.example:7777"), false },
        { QStringLiteral("localhost.evil.example"), false },
        { QStringLiteral("127.0.0.1.nip.io:7777"), false },
        { QStringLiteral("[::2]:7777"), false },
        { QStringLiteral("[::1]x"), false },
        { QStringLiteral("[::1"), false },
        { QStringLiteral("::1"), false },
        { QStringLiteral("[localhost]"), false },
        { QStringLiteral("[localhost]:7777"), false },
        { QStringLiteral("[127.0.0.1]"), false },
        { QStringLiteral("[127.0.0.1]:7777"), false },
        { QStringLiteral("[0:0:0:0:0:0:0:1]"), false },
        { QStringLiteral(""), false },
    };
    for (const auto& [host, allowed] : table)
        EXPECT_EQ(isAllowedHost(host), allowed) << host.value_or(QStringLiteral("<none>")).toStdString();
}

// One request and the handler it must reach. The label becomes the end of the test's name, so it
// may hold just letters, digits and underscores. Header names are written in lower case, the form
// in which the router looks them up.
struct RouteCase {
    const char* label;
    QString method;
    QString path;
    QHash<QString, QString> headers;
    Handler handler;
};

// Found by GoogleTest through the argument's namespace, so a failure shows the label instead of
// raw bytes.
void PrintTo(const RouteCase& c, std::ostream* os)
{
    *os << c.label;
}

class RouteTable : public ::testing::TestWithParam<RouteCase> { };

TEST_P(RouteTable, Decides)
{
    const RouteCase& c = GetParam();
    const Route r = route(Request{ c.method, c.path, c.headers }, routeTable);
    // Handlers are compared as function pointers, so the table states exactly which function is
    // chosen without calling it.
    EXPECT_EQ(r.handler, c.handler);
    // Only the handlers that read the model objects leave the service's thread.
    const bool readsModel = c.handler == &StatusEndpoint::status || c.handler == &RecordingControl::start
        || c.handler == &RecordingControl::stop || c.handler == &RecordingDownloads::list
        || c.handler == &RecordingDownloads::file;
    // Checked in both directions: refusals, preflights and unknown routes must not ask for the
    // main thread, and the model's readers must.
    EXPECT_EQ(r.needsMainThread(), readsModel);
    // The origin is handed on even when it was refused, so a route that carries one is not proof
    // that it was allowed.
    EXPECT_EQ(r.origin, c.headers.contains("origin") ? std::optional(c.headers.value("origin")) : std::nullopt);
}

// One set has a host and no origin, the other an origin and no host, so the accepted requests also
// cover each header being absent.
const QHash<QString, QString> local{ { "host", "127.0.0.1:7777" } };
const QHash<QString, QString> studio{ { "origin", "https://studio.pixmoth.app" } };

// The cases fix the order of the checks: host, then origin, then the cross-site mark, then method
// and path. A foreign host with a good origin gives refuseHost, and a refused origin on an unknown
// path gives refuseOrigin instead of notFound. An allowed origin outweighs the cross-site mark,
// which therefore matters when no origin is sent. Methods and paths must match exactly, so get,
// HEAD and /status/ are not found, while the value of sec-fetch-site is compared without regard to
// case.
INSTANTIATE_TEST_SUITE_P(Requests, RouteTable,
    ::testing::Values(RouteCase{ "Status", "GET", "/status", local, &StatusEndpoint::status },
        RouteCase{ "StatusFromStudio", "GET", "/status", studio, &StatusEndpoint::status },
        RouteCase{ "Start", "POST", "/record/start", local, &RecordingControl::start },
        RouteCase{ "Stop", "POST", "/record/stop", local, &RecordingControl::stop },
        RouteCase{ "List", "GET", "/recordings", local, &RecordingDownloads::list },
        RouteCase{ "Download", "GET", "/recordings/a.mp4", local, &RecordingDownloads::file },
        RouteCase{ "DownloadEmptyName", "GET", "/recordings/", local, &RecordingDownloads::file },
        RouteCase{ "PreflightAnyPath", "OPTIONS", "/no/such/route", studio, &preflight },
        RouteCase{ "StatusTrailingSlash", "GET", "/status/", local, &notFound },
        RouteCase{ "PathCase", "GET", "/Status", local, &notFound },
        RouteCase{ "MethodCase", "get", "/status", local, &notFound },
        RouteCase{ "HeadMethod", "HEAD", "/status", local, &notFound },
        RouteCase{ "PostStatus", "POST", "/status", local, &notFound },
        RouteCase{ "GetStart", "GET", "/record/start", local, &notFound },
        RouteCase{ "PostRecordings", "POST", "/recordings/a.mp4", local, &notFound },
        RouteCase{ "RefusedOrigin", "GET", "/status", { { "origin", "https://evil.example" } }, &refuseOrigin },
        RouteCase{ "NullOrigin", "GET", "/status", { { "origin", "null" } }, &refuseOrigin },
        RouteCase{ "RefusedPreflight", "OPTIONS", "/status", { { "origin", "https://evil.example" } }, &refuseOrigin },
        RouteCase{ "RefusedOriginOnUnknownRoute", "GET", "/nothing", { { "origin", "null" } }, &refuseOrigin },
        RouteCase{ "CrossSiteWithoutOrigin", "GET", "/recordings/a.mp4", { { "sec-fetch-site", "cross-site" } },
            &refuseCrossSite },
        RouteCase{ "CrossSiteStatusWithoutOrigin", "GET", "/status", { { "sec-fetch-site", "Cross-Site" } },
            &refuseCrossSite },
        RouteCase{ "CrossSiteFromTheStudio", "GET", "/recordings/a.mp4",
            { { "sec-fetch-site", "cross-site" }, { "origin", "https://studio.pixmoth.app" } }, &RecordingDownloads::file },
        RouteCase{ "CrossSiteFromARefusedOrigin", "GET", "/recordings/a.mp4",
            { { "sec-fetch-site", "cross-site" }, { "origin", "https://evil.example" } }, &refuseOrigin },
        RouteCase{ "SameSite", "GET", "/recordings/a.mp4", { { "sec-fetch-site", "same-site" } },
            &RecordingDownloads::file },
        RouteCase{ "SameOrigin", "GET", "/recordings/a.mp4", { { "sec-fetch-site", "same-origin" } },
            &RecordingDownloads::file },
        RouteCase{ "TypedByTheUser", "GET", "/recordings/a.mp4", { { "sec-fetch-site", "none" } },
            &RecordingDownloads::file },
        RouteCase{ "RebindingHost", "GET", "/status", { { "host", "rebind.evil.example:7777" } }, &refuseHost },
        RouteCase{ "RebindingHostBeforeOrigin", "OPTIONS", "/status",
            { { "host", "rebind.evil.example" }, { "origin", "https://studio.pixmoth.app" } }, &refuseHost }),
    [](const auto& info) { return std::string(info.param.label); });

// The reply of a route answered on the service's thread.
QByteArray serviceReply(const Request& request)
{
    const Route r = route(request, routeTable);
    // The handler gets empty model links and null pointers below, which is acceptable just for
    // routes that do not read the model.
    EXPECT_FALSE(r.needsMainThread());
    // A handler that returns no reply yields empty bytes here, which then fail the callers' checks
    // of the status line.
    return r.handler(ModelLinks{}, Job{ r, request, nullptr, nullptr }).value_or(QByteArray());
}

TEST(Route, PrivateNetworkOnlyForExactTrue)
{
    const std::pair<std::optional<QString>, bool> table[]
        = { { QStringLiteral("true"), true }, { QStringLiteral("TRUE"), false }, { QStringLiteral("True"), false },
              { QStringLiteral("1"), false }, { QStringLiteral(""), false }, { std::nullopt, false } };
    for (const auto& [value, allowed] : table) {
        Request request{ QStringLiteral("OPTIONS"), QStringLiteral("/status"), { { "origin", "http://localhost:1" } } };
        // Without a value the header is left out altogether, which is a different case from
        // sending it empty.
        if (value)
            request.headers.insert(QStringLiteral("access-control-request-private-network"), *value);
        const QByteArray reply = serviceReply(request);
        // The line breaks on both sides make this match a whole header line, not a part of a
        // longer one.
        EXPECT_EQ(reply.contains("\r\nAccess-Control-Allow-Private-Network: true\r\n"), allowed)
            << value.value_or(QStringLiteral("<none>")).toStdString();
        // The preflight itself succeeds in each case. A wrong value costs the private network line
        // and nothing else.
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: http://localhost:1\r\n"));
    }
}

TEST(Route, RefusalsCarryNoCrossOriginLines)
{
    // The three requests differ in the one header that gets them refused, so each reply comes from
    // a different check.
    const QByteArray originReply
        = serviceReply(Request{ QStringLiteral("GET"), QStringLiteral("/status"), { { "origin", "null" } } });
    const QByteArray hostReply
        = serviceReply(Request{ QStringLiteral("GET"), QStringLiteral("/status"), { { "host", "a.example" } } });
    const QByteArray crossSiteReply = serviceReply(
        Request{ QStringLiteral("GET"), QStringLiteral("/recordings/a.mp4"), { { "sec-fetch-site", "cross-site" } } });
    EXPECT_TRUE(originReply.startsWith("HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\n"));
    const auto body = [](const QByteArray& reply) {
        // The body starts four bytes after the position of the blank line. If there were no blank
        // line, the rest would not parse and the empty object would fail the comparison.
        return QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4)).object();
    };
    EXPECT_EQ(body(originReply), (QJsonObject{ { "ok", false }, { "error", "origin not allowed" } }));
    EXPECT_EQ(body(hostReply), (QJsonObject{ { "ok", false }, { "error", "host not allowed" } }));
    EXPECT_EQ(body(crossSiteReply), (QJsonObject{ { "ok", false }, { "error", "cross-site request not allowed" } }));
    for (const QByteArray& reply : { originReply, hostReply, crossSiteReply }) {
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 403 Forbidden\r\n")) << reply.constData();
        // Without these headers a browser does not let the calling page read the refusal.
        EXPECT_FALSE(reply.contains("Access-Control")) << reply.constData();
    }
}

TEST(DownloadName, PercentDecodingTable)
{
    // An empty result stands for no usable name. One broken escape or one sequence that is not
    // valid UTF-8 voids the whole name instead of being replaced or skipped. A plus sign stays a
    // plus, as this is a path and not a form. Decoding does not judge the result: %2e%2e becomes
    // .. and a%2Fb becomes a/b here, and it is the next step, downloadFilePath, that refuses them.
    const std::pair<const char*, const char*> table[] = {
        { "/recordings/a.mp4", "a.mp4" },
        { "/recordings/Screen%202026-12-18%20at%2011.30.mp4", "Screen 2026-12-18 at 11.30.mp4" },
        { "/recordings/%C3%89cran.mp4", "Écran.mp4" },
        { "/recordings/a%2Fb.mp4", "a/b.mp4" },
        { "/recordings/%2e%2e", ".." },
        { "/recordings/a+b.mp4", "a+b.mp4" },
        { "/recordings/bad%zz.mp4", "" },
        { "/recordings/cut%4", "" },
        { "/recordings/cut%", "" },
        { "/recordings/%ff%fe.mp4", "" },
        // A sequence cut off at the end, or at its middle, is no name either.
        { "/recordings/big.mp4%C5", "" },
        { "/recordings/big.mp4%E2%82", "" },
        { "/recordings/%F0%9F%8E", "" },
        { "/recordings/%C5big.mp4", "" },
        { "/recordings/%ED%A0%80.mp4", "" },
        { "/recordings/%F4%90%80%80.mp4", "" },
        { "/recordings/%F0%9F%8E%A5.mp4", "\xF0\x9F\x8E\xA5.mp4" },
        { "/recordings/", "" },
    };
    for (const auto& [path, name] : table)
        EXPECT_EQ(downloadName(QString::fromUtf8(path)), QString::fromUtf8(name)) << path;
    // A leading byte-order mark is part of the name.
    EXPECT_EQ(downloadName(QStringLiteral("/recordings/%EF%BB%BFa.mp4")), QChar(0xFEFF) + QStringLiteral("a.mp4"));
}

TEST(DownloadName, RefusedNamesTable)
{
    // The folder contains a space, so the joined path further down also shows that plain text
    // comes out, not a percent-encoded URL.
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/home/u/Videos/Pixmoth Mirror"));
    // A name must be a single visible entry of the folder: a slash, a leading dot or a zero
    // character is refused, and that covers .. as well. A backslash is an ordinary character in a
    // Linux file name. The length limit lies between the last two rows, with 255 characters
    // accepted and 256 refused.
    const std::pair<QString, bool> table[] = {
        { QStringLiteral("a.mp4"), true },
        { QStringLiteral("back\\slash.mp4"), true },
        { QStringLiteral(""), false },
        { QStringLiteral("a/b.mp4"), false },
        { QStringLiteral(".."), false },
        { QStringLiteral(".hidden.mp4"), false },
        { QStringLiteral("nul") + QChar(0) + QStringLiteral(".mp4"), false },
        { QString(255, QLatin1Char('x')), true },
        { QString(256, QLatin1Char('x')), false },
    };
    for (const auto& [name, accepted] : table)
        EXPECT_EQ(downloadFilePath(name, folder).has_value(), accepted) << name.toStdString();
    EXPECT_EQ(downloadFilePath(QStringLiteral("a.mp4"), folder), QStringLiteral("/home/u/Videos/Pixmoth Mirror/a.mp4"));
    // Without a folder there is no path, however good the name is.
    EXPECT_FALSE(downloadFilePath(QStringLiteral("a.mp4"), QUrl()).has_value());
}

TEST(DownloadName, ContentTypes)
{
    // What counts is the text after the last dot, in any letter case: a.MoV is QuickTime, while
    // a.mov.mp4 is not. The bare name mov has no dot and so no extension. Whatever is not
    // recognised falls back to video/mp4.
    const std::pair<const char*, const char*> table[]
        = { { "a.mov", "video/quicktime" }, { "a.MOV", "video/quicktime" }, { "a.MoV", "video/quicktime" },
              { "a.mp4", "video/mp4" }, { "a.m4v", "video/mp4" }, { "noextension", "video/mp4" },
              { "a.mov.mp4", "video/mp4" }, { "mov", "video/mp4" } };
    for (const auto& [name, type] : table)
        EXPECT_EQ(contentTypeForName(QString::fromUtf8(name)), QString::fromUtf8(type)) << name;
}

} // namespace
