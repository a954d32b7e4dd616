/*
 * Checks the text side of the HTTP layer without a socket: request heads become fields, replies
 * become bytes, and range values become byte positions. Each ParseCase row pairs raw bytes with
 * the expected outcome, and gtest runs the one ParseTable body for every row. Reply tests compare
 * literal bytes, so the order of header lines is part of what they pin. The range tests first
 * settle how one integer is read, then how whole ranges behave at the ends of the signed 64-bit
 * range.
 */
#include "http/ByteRange.h"
#include "http/Request.h"
#include "http/Response.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace pixmoth::http;

namespace {

// One row of the table. When parses is false the last three fields are never compared, so such
// rows leave them empty.
struct ParseCase {
    const char* label;
    QByteArray bytes;
    bool parses;
    QString method;
    QString path;
    // Names are expected in lower case and values trimmed: "  X-Thing  :   Some Value \t" gives
    // x-thing with "Some Value".
    QHash<QString, QString> headers;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ParseCase.
// Without it a failing row would be shown as a dump of the struct's raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.label;
}

class ParseTable : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParseTable, ParsesTheHead)
{
    const ParseCase& c = GetParam();
    const auto request = parse(c.bytes);
    // ASSERT rather than EXPECT, because the lines below dereference the optional and may only run
    // once it is known to hold a request.
    ASSERT_EQ(request.has_value(), c.parses);
    if (!c.parses)
        return;
    EXPECT_EQ(request->method, c.method);
    EXPECT_EQ(request->path, c.path);
    // Compares the whole map, so a header too many fails just like a missing one.
    EXPECT_EQ(request->headers, c.headers);
}

const QHash<QString, QString> noHeaders;

// The head ends at the first \r\n\r\n, and bytes after it are ignored even when they are not
// UTF-8, while broken UTF-8 inside the head rejects the request. Only spaces separate words, so
// "GET\t/status HTTP/1.1" yields the method "GET\t/status" and the path "HTTP/1.1". Two words are
// enough, one is not. Labels become part of the test names, so each must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Requests, ParseTable,
    ::testing::Values(ParseCase{ "Simple", "GET /status HTTP/1.1\r\nHost: 127.0.0.1:7777\r\n\r\n", true, "GET",
                          "/status", { { "host", "127.0.0.1:7777" } } },
        ParseCase{ "NotYetComplete", "GET /status HTTP/1.1\r\nHost: x\r\n", false, {}, {}, {} },
        ParseCase{ "SeveralSpaces", "GET    /status    HTTP/1.1\r\n\r\n", true, "GET", "/status", noHeaders },
        ParseCase{ "LeadingSpaces", "   GET /status HTTP/1.1\r\n\r\n", true, "GET", "/status", noHeaders },
        ParseCase{ "TabIsNotASeparator", "GET\t/status HTTP/1.1\r\n\r\n", true, "GET\t/status", "HTTP/1.1", noHeaders },
        ParseCase{ "QueryIsCut", "GET /status?x=1&y=?2 HTTP/1.1\r\n\r\n", true, "GET", "/status", noHeaders },
        ParseCase{ "NoVersion", "POST /record/start\r\n\r\n", true, "POST", "/record/start", noHeaders },
        ParseCase{ "OneWord", "GET\r\n\r\n", false, {}, {}, {} },
        ParseCase{ "EmptyRequestLine", "\r\n\r\n", false, {}, {}, {} },
        ParseCase{ "MethodCaseKept", "get /Status HTTP/1.1\r\n\r\n", true, "get", "/Status", noHeaders },
        ParseCase{ "PathNotDecoded", "GET /recordings/a%20b.mp4 HTTP/1.1\r\n\r\n", true, "GET", "/recordings/a%20b.mp4",
            noHeaders },
        ParseCase{ "TrimmedLowerCasedName", "GET / HTTP/1.1\r\n  X-Thing  :   Some Value \t\r\n\r\n", true, "GET", "/",
            { { "x-thing", "Some Value" } } },
        ParseCase{ "ColonsInValue", "GET / HTTP/1.1\r\nOrigin: http://localhost:5173\r\n\r\n", true, "GET", "/",
            { { "origin", "http://localhost:5173" } } },
        ParseCase{ "LaterLineWins", "GET / HTTP/1.1\r\nRange: bytes=0-1\r\nrange: bytes=5-\r\n\r\n", true, "GET", "/",
            { { "range", "bytes=5-" } } },
        ParseCase{ "EmptyValue", "GET / HTTP/1.1\r\nOrigin:\r\n\r\n", true, "GET", "/", { { "origin", "" } } },
        ParseCase{ "LineWithoutColonSkipped", "GET / HTTP/1.1\r\ngarbage\r\nA: b\r\n\r\n", true, "GET", "/",
            { { "a", "b" } } },
        ParseCase{ "BareLineFeedsNeverParse", "GET / HTTP/1.1\nHost: x\n\n", false, {}, {}, {} },
        ParseCase{ "LoneLineFeedStaysInValue", "GET / HTTP/1.1\r\nA: b\nc: d\r\n\r\n", true, "GET", "/",
            { { "a", "b\nc: d" } } },
        ParseCase{ "NotUtf8", QByteArray("GET /\xff\xfe HTTP/1.1\r\n\r\n"), false, {}, {}, {} },
        ParseCase{ "OverlongUtf8", QByteArray("GET /\xc0\xaf HTTP/1.1\r\n\r\n"), false, {}, {}, {} },
        ParseCase{ "LastValueEndsInALeadByte", QByteArray("GET / HTTP/1.1\r\nA: b\xc5\r\n\r\n"), false, {}, {}, {} },
        ParseCase{ "TargetEndsInACutSequence", QByteArray("GET /a\xe2\x82\r\n\r\n"), false, {}, {}, {} },
        ParseCase{ "Surrogate", QByteArray("GET /\xed\xa0\x80 HTTP/1.1\r\n\r\n"), false, {}, {}, {} },
        ParseCase{ "ByteOrderMarkKept", QByteArray("\xef\xbb\xbfGET / HTTP/1.1\r\n\r\n"), true,
            QChar(0xFEFF) + QStringLiteral("GET"), "/", noHeaders },
        ParseCase{ "InvalidBytesAfterHeadIgnored", QByteArray("GET /a HTTP/1.1\r\n\r\n\xff\xff"), true, "GET", "/a",
            noHeaders },
        ParseCase{ "Utf8Path", "GET /recordings/Écran.mp4 HTTP/1.1\r\n\r\n", true, "GET", "/recordings/Écran.mp4",
            noHeaders }),
    [](const auto& info) { return std::string(info.param.label); });

// 201 is a standard code yet expects the same fallback as 0, so a status the server newly sends
// needs its phrase in reasonPhrase and a row here.
TEST(ReasonPhrase, KnownCodesAndError)
{
    const std::pair<int, const char*> table[] = { { 200, "OK" }, { 204, "No Content" }, { 206, "Partial Content" },
        { 403, "Forbidden" }, { 404, "Not Found" }, { 409, "Conflict" }, { 416, "Range Not Satisfiable" },
        { 500, "Error" }, { 201, "Error" }, { 0, "Error" } };
    for (const auto& [status, phrase] : table)
        EXPECT_EQ(reasonPhrase(Status(status)), QString::fromLatin1(phrase)) << status;
}

TEST(ResponseHead, WithoutOriginHasNoCrossOriginLines)
{
    // No origin means no Access-Control lines and no Vary, while a length of 0 is still written
    // out.
    EXPECT_EQ(responseHead(Status::notFound, std::nullopt, {}, 0),
        QByteArray(
            "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"));
}

TEST(ResponseHead, WithOriginEchoesItAndAddsTheFiveLinesInOrder)
{
    // The origin goes back letter for letter, capitals included. The extra header lands after Vary
    // and before Content-Length, whose value is the last argument: 10, for the ten bytes 0 to 9.
    EXPECT_EQ(responseHead(Status::partialContent, QStringLiteral("http://LocalHost:3000"),
                  { { QStringLiteral("Content-Range"), QStringLiteral("bytes 0-9/10") } }, 10),
        QByteArray("HTTP/1.1 206 Partial Content\r\n"
                   "Access-Control-Allow-Origin: http://LocalHost:3000\r\n"
                   "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                   "Access-Control-Allow-Headers: Content-Type, Range\r\n"
                   "Access-Control-Expose-Headers: Content-Length, Content-Range\r\n"
                   "Vary: Origin\r\n"
                   "Content-Range: bytes 0-9/10\r\n"
                   "Content-Length: 10\r\n"
                   "Cache-Control: no-store\r\n"
                   "Connection: close\r\n\r\n"));
}

TEST(ResponseHead, UnknownStatusSaysError)
{
    EXPECT_TRUE(responseHead(Status(418), std::nullopt, {}, 0).startsWith("HTTP/1.1 418 Error\r\n"));
}

TEST(JsonReply, CompactBodyWithLengthAndContentType)
{
    const QByteArray reply = jsonReply(Status::conflict, QStringLiteral("http://localhost"),
        QJsonObject{
            { QStringLiteral("ok"), false }, { QStringLiteral("error"), QStringLiteral("Already recording") } });
    const qsizetype end = reply.indexOf("\r\n\r\n");
    // indexOf gives -1 when there is no blank line, and the two cuts below would then be
    // meaningless.
    ASSERT_GT(end, 0);
    const QByteArray head = reply.left(end + 4);
    const QByteArray body = reply.mid(end + 4);
    EXPECT_TRUE(head.startsWith("HTTP/1.1 409 Conflict\r\nAccess-Control-Allow-Origin: http://localhost\r\n"));
    EXPECT_TRUE(head.contains("\r\nVary: Origin\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"));
    // No key or value here contains a colon, comma or line feed, so a hit can only come from
    // spacing between tokens.
    EXPECT_FALSE(body.contains(": ") || body.contains(", ") || body.contains('\n'));
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    EXPECT_EQ(object.value(QStringLiteral("ok")), QJsonValue(false));
    EXPECT_EQ(object.value(QStringLiteral("error")), QJsonValue(QStringLiteral("Already recording")));
}

TEST(JsonReply, ArraysAndUnserialisableValues)
{
    EXPECT_EQ(jsonBody(QJsonArray{}), QByteArray("[]"));
    EXPECT_EQ(jsonBody(QJsonArray{ QJsonObject{ { QStringLiteral("date"), 1.5 } } }), QByteArray("[{\"date\":1.5}]"));
    // Only objects and arrays are documents; anything else goes out as an empty body.
    EXPECT_TRUE(jsonReply(Status::ok, std::nullopt, QJsonValue(3))
                    .endsWith("Content-Length: 0\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"));
}

TEST(RangeInteger, SignsDigitsAndTheSixtyFourBitRange)
{
    // One sign at most, then ASCII digits and nothing else. 9223372036854775807 is the largest
    // value that fits; one more gives nullopt instead of wrapping round. The last row is a digit
    // outside ASCII, refused although Unicode counts it as a digit.
    const std::pair<const char*, std::optional<qint64>> table[]
        = { { "0", 0 }, { "+12", 12 }, { "-7", -7 }, { "9223372036854775807", std::numeric_limits<qint64>::max() },
              { "-9223372036854775808", std::numeric_limits<qint64>::min() }, { "9223372036854775808", std::nullopt },
              { "", std::nullopt }, { "+", std::nullopt }, { "-", std::nullopt }, { " 5", std::nullopt },
              { "5 ", std::nullopt }, { "0x10", std::nullopt }, { "1e3", std::nullopt }, { "+-1", std::nullopt },
              { "١", std::nullopt } };
    for (const auto& [text, value] : table)
        EXPECT_EQ(parseRangeInteger(QString::fromUtf8(text)), value) << text;
}

TEST(ByteRange, ExtremeValuesDoNotOverflow)
{
    using K = ByteRange::Kind;
    // With 1000 bytes the valid positions are 0 to 999. An unsatisfiable range is expected to
    // carry 0 and -1.
    const qint64 size = 1000;
    // The suffix length here is the lowest 64-bit value, which has no positive counterpart, so
    // negating it would overflow.
    EXPECT_EQ(parseRange(QStringLiteral("bytes=--9223372036854775808"), size), (ByteRange{ K::unsatisfiable, 0, -1 }));
    // A suffix longer than the content is cut to all of it, 0 to 999.
    EXPECT_EQ(parseRange(QStringLiteral("bytes=-9223372036854775807"), size), (ByteRange{ K::partial, 0, 999 }));
    EXPECT_EQ(parseRange(QStringLiteral("bytes=9223372036854775807-"), size), (ByteRange{ K::unsatisfiable, 0, -1 }));
    // The end reads as -3, which lies before the start at 5.
    EXPECT_EQ(parseRange(QStringLiteral("bytes=5--3"), size), (ByteRange{ K::unsatisfiable, 0, -1 }));
    EXPECT_EQ(parseRange(QStringLiteral("bytes=+5-+9"), size), (ByteRange{ K::partial, 5, 9 }));
    EXPECT_EQ(parseRange(QStringLiteral("bytes=999-999"), size), (ByteRange{ K::partial, 999, 999 }));
}

} // namespace
