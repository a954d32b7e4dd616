/*
 * Asks a running server for files over real connections and compares status, headers and body with
 * what was written to disk. The fixture points an engine at a temporary folder and starts the
 * server on it; tests put files there, then use get() for a plain exchange or getWhileReplying()
 * to act between the start of a reply and its end. Two tables, one of ranges and one of
 * validators, use the same 1,000-byte content, so their offsets can be checked by hand. The other
 * tests cover names, large bodies, stalled peers, the listing and a recording in progress.
 */
#include "library/RecordingsLibrary.h"
#include "support/HttpTestClient.h"
#include "support/ServedRecordingTest.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace pixmoth;
using pixmoth::http::MirrorServer;
using namespace pixmoth::test;
using namespace std::chrono_literals;

namespace {

// The i / 251 term keeps blocks a power of two apart from being equal, so a repeated or misplaced
// chunk shows: byte 0 is 0, but byte 256 is (1792 + 1) % 256 = 1. The buffer may start
// uninitialized because the loop writes each byte.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) % 256);
    return bytes;
}

// A server over a real engine whose save folder is a temporary folder, and a real library.
class DownloadTest : public ServedRecordingTest {
protected:
    void SetUp() override
    {
        folder = home.filePath(QStringLiteral("Save Folder"));
        ASSERT_TRUE(QDir().mkpath(folder));
        engine = makeEngine();
        engine->setSaveDirectory(QUrl::fromLocalFile(folder));
        // If the engine saved elsewhere, the tests would write to one folder while the server read
        // another, so a mismatch ends the setup here. cleanPath() removes a trailing slash that
        // would spoil the comparison.
        ASSERT_EQ(QDir::cleanPath(engine->saveDirectory().toLocalFile()), folder);
        // A fatal assertion inside a helper leaves only that helper; the wrapper is what makes
        // SetUp() stop as well.
        ASSERT_NO_FATAL_FAILURE(startServer(&library));
    }

    // Replaces a file of the same name, and returns the full path so that callers can resize,
    // re-date or remove it. The bytes reach the disk when `file` is destroyed on return, before
    // the caller sends a request.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(QDir(folder).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(bytes);
        return file.fileName();
    }

    // Each line in `headerLines` brings its own \r\n, and several may be joined in one array.
    HttpReply get(const QByteArray& path, const QByteArray& headerLines = {}) const
    {
        return exchange(server->port(), requestBytes("GET", path, headerLines));
    }

    // GETs `path` on a connection of its own, off the main thread; once the reply has begun,
    // `meanwhile` runs with the client in hand, and then the rest is read.
    HttpReply getWhileReplying(const QByteArray& path, const std::function<void(RawClient&)>& meanwhile) const
    {
        // A fatal assertion in the lambda leaves the lambda alone, so this function may return a
        // default-made reply; callers have to check the status themselves.
        HttpReply reply;
        runOffMainThread([&] {
            RawClient client;
            ASSERT_TRUE(client.connect(server->port()));
            ASSERT_TRUE(client.send(requestBytes("GET", path)));
            ASSERT_FALSE(client.isIdle(10s));
            ASSERT_NO_FATAL_FAILURE(meanwhile(client));
            reply = client.readReply();
        });
        return reply;
    }

    QString folder;
    library::RecordingsLibrary library;
};

// `first` and `last` are both inclusive, as in Content-Range, so a body holds last - first + 1
// bytes: 100 to 199 is 100 bytes.
struct RangeCase {
    const char* label;
    const char* range; // nullptr: no header
    int status;
    const char* contentRange; // nullptr: none
    qint64 first;
    qint64 last; // -1: no body
};

// GoogleTest finds this by argument lookup; without it a failing case would be printed as the raw
// bytes of the struct.
void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.label;
}

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class DownloadRangeTable : public DownloadTest, public ::testing::WithParamInterface<RangeCase> { };

TEST_P(DownloadRangeTable, ServesTheRange)
{
    const RangeCase& c = GetParam();
    const QByteArray content = pattern(1000);
    write(QStringLiteral("clip.mp4"), content);
    const HttpReply reply
        = get("/recordings/clip.mp4", c.range ? QByteArray("Range: ") + c.range + "\r\n" : QByteArray());
    ASSERT_EQ(reply.status, c.status) << reply.head.constData();
    EXPECT_TRUE(reply.closed);
    // A null contentRange demands that the header be absent, not merely empty.
    EXPECT_EQ(reply.header("content-range"),
        c.contentRange ? std::optional(QString::fromLatin1(c.contentRange)) : std::nullopt);
    // These rows have last = -1 and no body to describe, so they leave before the length and slice
    // below are worked out.
    if (c.status == 416) {
        EXPECT_EQ(reply.header("content-length"), QStringLiteral("0"));
        EXPECT_FALSE(reply.header("content-type").has_value());
        EXPECT_FALSE(reply.header("accept-ranges").has_value());
        EXPECT_TRUE(reply.body.isEmpty());
        return;
    }
    EXPECT_EQ(reply.header("content-type"), QStringLiteral("video/mp4"));
    EXPECT_EQ(reply.header("accept-ranges"), QStringLiteral("bytes"));
    EXPECT_EQ(reply.header("content-length"), QString::number(c.last - c.first + 1));
    EXPECT_EQ(reply.body, content.mid(c.first, c.last - c.first + 1));
}

// Three outcomes are told apart: a range that selects nothing is 416, a header not taken as a
// range gives the whole file with 200, and the rest give 206. A suffix counts from the end, so
// bytes=-500 starts at 1000 - 500 = 500, and an end past the file is clipped to 999. TwoRanges is
// answered as a single range from 100 to the end.
INSTANTIATE_TEST_SUITE_P(File1000, DownloadRangeTable,
    ::testing::Values(RangeCase{ "None", nullptr, 200, nullptr, 0, 999 },
        RangeCase{ "FromStart", "bytes=0-", 206, "bytes 0-999/1000", 0, 999 },
        RangeCase{ "Middle", "bytes=100-199", 206, "bytes 100-199/1000", 100, 199 },
        RangeCase{ "EndPastSize", "bytes=0-99999", 206, "bytes 0-999/1000", 0, 999 },
        RangeCase{ "Suffix", "bytes=-500", 206, "bytes 500-999/1000", 500, 999 },
        RangeCase{ "SuffixPastSize", "bytes=-5000", 206, "bytes 0-999/1000", 0, 999 },
        RangeCase{ "SuffixZero", "bytes=-0", 416, "bytes */1000", 0, -1 },
        RangeCase{ "StartAtSize", "bytes=1000-", 416, "bytes */1000", 0, -1 },
        RangeCase{ "EndBeforeStart", "bytes=500-100", 416, "bytes */1000", 0, -1 },
        RangeCase{ "NoDash", "bytes=500", 200, nullptr, 0, 999 },
        RangeCase{ "NotNumbers", "bytes=abc-def", 206, "bytes 0-999/1000", 0, 999 },
        RangeCase{ "TwoRanges", "bytes=100-199,300-399", 206, "bytes 100-999/1000", 100, 999 },
        RangeCase{ "CapitalUnit", "BYTES=100-199", 206, "bytes 100-199/1000", 100, 199 },
        RangeCase{ "OtherUnit", "items=100-199", 200, nullptr, 0, 999 },
        RangeCase{ "LastByte", "bytes=999-", 206, "bytes 999-999/1000", 999, 999 }),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DownloadTest, RefusedAndMissingNamesAre404WithAnEmptyBody)
{
    write(QStringLiteral(".hidden.mp4"), "hidden");
    write(QStringLiteral("empty.mp4"), {});
    // The requests for big.mp4 with %C5 or %E2%82 behind it end in UTF-8 sequences cut short. A
    // decoder that dropped the broken tail would find this file and answer 200.
    write(QStringLiteral("big.mp4"), "named by a prefix of the requests below");
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("folder.mp4")));
    // Sits beside the save folder, so ../secret.mp4 really leads to it: a 404 for the climbing
    // paths and for the link comes from a refusal, not from a missing target.
    const QString outside = home.filePath(QStringLiteral("secret.mp4"));
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("secret");
    }
    ASSERT_TRUE(QFile::link(outside, QDir(folder).filePath(QStringLiteral("link-out.mp4"))));
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // server that opened it like a plain file would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(folder).filePath(QStringLiteral("fifo.mp4"))).constData(), 0600), 0);

    // The last name, 300 letters and an extension, is longer than the 255 bytes that common Linux
    // file systems allow for one name.
    const QByteArray paths[] = {
        "/recordings/",
        "/recordings/missing.mp4",
        "/recordings/.hidden.mp4",
        "/recordings/%2Ehidden.mp4",
        "/recordings/..",
        "/recordings/%2E%2E",
        "/recordings/..%2Fsecret.mp4",
        "/recordings/%2F..%2Fsecret.mp4",
        "/recordings/a%2Fb.mp4",
        "/recordings/folder.mp4",
        "/recordings/empty.mp4",
        "/recordings/link-out.mp4",
        "/recordings/fifo.mp4",
        "/recordings/nul%00.mp4",
        "/recordings/bad%zz.mp4",
        "/recordings/cut%2",
        "/recordings/%ff.mp4",
        "/recordings/big.mp4%C5",
        "/recordings/big.mp4%E2%82",
        "/recordings/" + QByteArray(300, 'x') + ".mp4",
    };
    for (const QByteArray& path : paths) {
        const HttpReply reply = get(path, "Origin: http://localhost:3000\r\n");
        EXPECT_EQ(reply.status, 404) << path.constData();
        EXPECT_EQ(reply.header("content-length"), QStringLiteral("0")) << path.constData();
        EXPECT_TRUE(reply.body.isEmpty()) << path.constData();
        // A web page can read the status of a cross-origin reply only if this header admits its
        // origin, so refusals must carry it too.
        EXPECT_EQ(reply.header("access-control-allow-origin"), QStringLiteral("http://localhost:3000"));
    }
}

TEST_F(DownloadTest, DecodedNamesAndContentTypes)
{
    // Just the .mov extension, in either case, changes the type; other extensions and none at all
    // are expected as video/mp4. %C3%89 is the two-byte UTF-8 form of É, and a backslash is an
    // ordinary character in a Linux file name.
    const struct {
        QString file;
        QByteArray path;
        QString type;
    } table[] = {
        { QStringLiteral("Screen 2026-12-18 at 11.30.mp4"), "/recordings/Screen%202026-12-18%20at%2011.30.mp4",
            "video/mp4" },
        { QStringLiteral("Écran.mov"), "/recordings/%C3%89cran.mov", "video/quicktime" },
        { QStringLiteral("CAPS.MOV"), "/recordings/CAPS.MOV", "video/quicktime" },
        { QStringLiteral("noextension"), "/recordings/noextension", "video/mp4" },
        { QStringLiteral("notes.txt"), "/recordings/notes.txt", "video/mp4" },
        { QStringLiteral("back\\slash.mp4"), "/recordings/back%5Cslash.mp4", "video/mp4" },
    };
    for (const auto& row : table) {
        // The content contains the file's own name, so serving the wrong file would show in the
        // body.
        const QByteArray content = row.file.toUtf8() + " content";
        write(row.file, content);
        const HttpReply reply = get(row.path);
        EXPECT_EQ(reply.status, 200) << row.path.constData();
        EXPECT_EQ(reply.header("content-type"), row.type) << row.path.constData();
        EXPECT_EQ(reply.body, content) << row.path.constData();
    }
    // A link to a file inside the folder is served.
    ASSERT_TRUE(QFile::link(
        QDir(folder).filePath(QStringLiteral("CAPS.MOV")), QDir(folder).filePath(QStringLiteral("inside.mp4"))));
    EXPECT_EQ(get("/recordings/inside.mp4").body, QByteArray("CAPS.MOV content"));
}

TEST_F(DownloadTest, LargeFileArrivesWholeAndIntact)
{
    // The extra 17 bytes keep the size off a round multiple, so the last piece read is a short
    // one.
    const QByteArray content = pattern(3 * 1048576 + 17);
    write(QStringLiteral("big.mp4"), content);
    const HttpReply whole = get("/recordings/big.mp4");
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("content-length"), QString::number(content.size()));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of content on a failure.
    EXPECT_TRUE(whole.body == content);

    // A range across chunk boundaries.
    const HttpReply part = get("/recordings/big.mp4", "Range: bytes=1048000-2097500\r\n");
    ASSERT_EQ(part.status, 206);
    // The slice starts 576 bytes before the 1 MiB mark at 1048576 and runs past the 2 MiB mark at
    // 2097152, 1,049,501 bytes in all.
    EXPECT_TRUE(part.body == content.mid(1048000, 2097500 - 1048000 + 1));
}

TEST_F(DownloadTest, BytesSentAfterTheHeadDoNotCutTheDownload)
{
    const QByteArray content = pattern(8 * 1048576);
    write(QStringLiteral("whole.mp4"), content);
    const HttpReply reply = getWhileReplying("/recordings/whole.mp4", [](RawClient& client) {
        // Input the server never reads is still waiting when it closes.
        ASSERT_TRUE(client.send(QByteArray(1000, 'x')));
    });
    EXPECT_EQ(reply.status, 200);
    // Closing a TCP socket with unread input can send a reset, which may destroy reply bytes the
    // client has not read yet. A full body shows that none were lost.
    EXPECT_EQ(reply.body.size(), content.size());
    EXPECT_TRUE(reply.body == content);
}

TEST_F(DownloadTest, FileThatShrinksMidDownloadEndsOnlyThatConnection)
{
    // The body has to be far larger than the socket buffers take, or the whole file could be on
    // its way before the cut.
    const qint64 size = 64 * 1048576;
    const QString path = write(QStringLiteral("shrinking.mp4"), pattern(size));
    // The head and the first chunks go out, then the file is cut while the rest waits.
    const HttpReply reply
        = getWhileReplying("/recordings/shrinking.mp4", [&](RawClient&) { ASSERT_TRUE(QFile::resize(path, 1048576)); });
    EXPECT_EQ(reply.status, 200);
    // The length went out before the file shrank and cannot be taken back; the client learns of
    // the loss from a connection closed before that many bytes came.
    EXPECT_EQ(reply.header("content-length"), QString::number(size));
    EXPECT_TRUE(reply.closed);
    EXPECT_LT(reply.body.size(), size);
    // The service goes on.
    write(QStringLiteral("next.mp4"), "next");
    EXPECT_EQ(get("/recordings/next.mp4").body, QByteArray("next"));
}

// Listing the folder opens a descriptor of its own, so a count means something only against
// another taken by this same function.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

TEST_F(DownloadTest, ReplyWhosePeerReadsNothingIsGivenUp)
{
    const qint64 size = 64 * 1048576;
    // Growing the file from one byte gives 64 MiB that read as zeros after that byte, without
    // building the content in memory.
    ASSERT_TRUE(QFile::resize(write(QStringLiteral("stalled.mp4"), "x"), size));
    // A second server, so that the short send timeout leaves the fixture's own one as it was.
    MirrorServer stalling(nullptr, engine.get(), &library, nullptr, 0);
    stalling.setSendTimeout(500ms);
    stalling.start();
    ASSERT_TRUE(stalling.isListening());
    // Counted once the server listens, so its listening socket belongs to the baseline and only
    // the connection and the open file can raise the number.
    const int descriptors = openDescriptors();

    HttpReply reply;
    runOffMainThread([&] {
        RawClient client;
        ASSERT_TRUE(client.connect(stalling.port()));
        ASSERT_TRUE(client.send(requestBytes("GET", "/recordings/stalled.mp4")));
        // Read nothing for well past the deadline, then take what was already on its way.
        std::this_thread::sleep_for(3s);
        reply = client.readReply();
    });
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("content-length"), QString::number(size));
    EXPECT_TRUE(reply.closed);
    // What still arrives is what was already buffered when the server gave up, the head included;
    // hence a 200 with the full length but a short body.
    EXPECT_LT(reply.body.size(), size);
    // Neither the connection nor the file is held any more.
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() == descriptors; }, 5s)) << openDescriptors();

    // A reader that keeps reading is never cut, however long the whole reply takes.
    const HttpReply whole = exchange(stalling.port(), requestBytes("GET", "/recordings/stalled.mp4"));
    EXPECT_EQ(whole.body.size(), size);
}

TEST_F(DownloadTest, ListsTheFolderNewestFirstWithSizeAndDate)
{
    const HttpReply empty = get("/recordings");
    ASSERT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, QByteArray("[]"));

    // The 678 ms are there on purpose: a date cut to whole seconds would fail the comparison at
    // the end.
    const QDateTime older = QDateTime::fromMSecsSinceEpoch(1767323045678, Qt::UTC);
    const QDateTime newer = older.addSecs(3600);
    // The older file is written first, so plain creation order would give the wrong list.
    for (const auto& [name, date, size] : { std::tuple{ QStringLiteral("older.mp4"), older, 10 },
             std::tuple{ QStringLiteral("newer.mov"), newer, 20 } }) {
        write(name, QByteArray(size, 'x'));
        QFile file(QDir(folder).filePath(name));
        // ReadWrite keeps the content, where WriteOnly would truncate the file to nothing and lose
        // the sizes 10 and 20. The time is set after writing, since a write would change it again.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(date, QFileDevice::FileModificationTime));
    }
    write(QStringLiteral("notes.txt"), "not a movie");

    const HttpReply reply = get("/recordings?fresh=1", "Origin: https://studio.pixmoth.app\r\n");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("access-control-allow-origin"), QStringLiteral("https://studio.pixmoth.app"));
    const QJsonArray list = reply.json().array();
    ASSERT_EQ(list.size(), 2);
    // JSON numbers are doubles here; milliseconds since the epoch stay well below 2^53, so the
    // comparison is exact.
    EXPECT_EQ(list[0].toObject(),
        (QJsonObject{ { "name", "newer.mov" }, { "size", 20 }, { "date", double(newer.toMSecsSinceEpoch()) } }));
    EXPECT_EQ(
        list[1].toObject(), (QJsonObject{ { "name", "older.mp4" }, { "size", 10 }, { "date", 1767323045678.0 } }));
    EXPECT_EQ(library.count(), 2);
}

} // namespace

namespace {

// A 1,000-byte file last changed at a fixed time well in the past, so that its date is a strong
// validator.
const QDateTime fileTime = QDateTime::fromSecsSinceEpoch(1'767'323'045, Qt::UTC);

// For a 304 the pair 0 and -1 is never used, since the test returns before it slices the content.
struct ConditionalCase {
    const char* label;
    // Header lines; {etag} and {date} stand for the file's own, {older} for an hour before it.
    const char* headers;
    int status;
    qint64 first; // body, when there is one
    qint64 last;
};

void PrintTo(const ConditionalCase& c, std::ostream* os)
{
    *os << c.label;
}

class DownloadConditionalTable : public DownloadTest, public ::testing::WithParamInterface<ConditionalCase> { };

TEST_P(DownloadConditionalTable, AnswersAsTheValidatorsSay)
{
    const ConditionalCase& c = GetParam();
    const QByteArray content = pattern(1000);
    const QString path = write(QStringLiteral("clip.mp4"), content);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(fileTime, QFileDevice::FileModificationTime));
    }
    // The tag cannot be written into the table beforehand, so an unconditional request fetches it
    // and the placeholders are filled from that reply.
    const HttpReply plain = get("/recordings/clip.mp4");
    ASSERT_EQ(plain.status, 200);
    const QString etag = plain.header("etag").value_or(QString());
    const QString date = plain.header("last-modified").value_or(QString());
    ASSERT_FALSE(etag.isEmpty());
    EXPECT_EQ(date, QStringLiteral("Fri, 02 Jan 2026 03:04:05 GMT"));

    QString headers = QString::fromLatin1(c.headers);
    headers.replace(QStringLiteral("{etag}"), etag)
        .replace(QStringLiteral("{date}"), date)
        .replace(QStringLiteral("{older}"), QStringLiteral("Fri, 02 Jan 2026 02:04:05 GMT"));
    const HttpReply reply = get("/recordings/clip.mp4", headers.toLatin1());
    ASSERT_EQ(reply.status, c.status) << reply.head.constData();
    // Both validators are expected on 200, 206 and 304 alike, with the same values as in the plain
    // reply.
    EXPECT_EQ(reply.header("etag"), etag);
    EXPECT_EQ(reply.header("last-modified"), date);
    if (c.status == 304) {
        EXPECT_TRUE(reply.body.isEmpty());
        EXPECT_TRUE(reply.head.startsWith("HTTP/1.1 304 Not Modified\r\n"));
        return;
    }
    EXPECT_EQ(reply.header("content-range").has_value(), c.status == 206);
    EXPECT_EQ(reply.body, content.mid(c.first, c.last - c.first + 1));
}

// If-None-Match compares weakly and If-Range strongly, so W/{etag} yields a 304 in the first and
// the whole file in the second. A matching If-None-Match is settled before the Range, and one that
// fails to match silences If-Modified-Since. When If-Range fails, the Range is ignored altogether:
// bytes=5000- then gives 200, not the 416 it would earn alone.
INSTANTIATE_TEST_SUITE_P(File1000, DownloadConditionalTable,
    ::testing::Values(ConditionalCase{ "NoneMatchesOurTag", "If-None-Match: {etag}\r\n", 304, 0, -1 },
        ConditionalCase{ "NoneMatchesOurTagWeakly", "If-None-Match: W/{etag}\r\n", 304, 0, -1 },
        ConditionalCase{ "NoneMatchesOneOfAList", "If-None-Match: \"other\", {etag}\r\n", 304, 0, -1 },
        ConditionalCase{ "NoneMatchesAnything", "If-None-Match: *\r\n", 304, 0, -1 },
        ConditionalCase{ "NoneMatchesAnotherTag", "If-None-Match: \"other\"\r\n", 200, 0, 999 },
        ConditionalCase{ "ModifiedSinceOurDate", "If-Modified-Since: {date}\r\n", 304, 0, -1 },
        ConditionalCase{ "ModifiedSinceAnEarlierDate", "If-Modified-Since: {older}\r\n", 200, 0, 999 },
        ConditionalCase{ "ModifiedSinceInTheOldForms",
            "If-Modified-Since: Friday, 02-Jan-26 03:04:05 GMT\r\n", 304, 0, -1 },
        ConditionalCase{ "ModifiedSinceAsctime", "If-Modified-Since: Fri Jan  2 03:04:05 2026\r\n", 304, 0, -1 },
        ConditionalCase{ "ModifiedSinceNotADate", "If-Modified-Since: yesterday\r\n", 200, 0, 999 },
        ConditionalCase{ "NoneMatchOverridesModifiedSince",
            "If-None-Match: \"other\"\r\nIf-Modified-Since: {date}\r\n", 200, 0, 999 },
        ConditionalCase{ "NotModifiedBeforeTheRange", "If-None-Match: {etag}\r\nRange: bytes=100-199\r\n", 304, 0, -1 },
        ConditionalCase{ "RangeOfOurTag", "Range: bytes=100-199\r\nIf-Range: {etag}\r\n", 206, 100, 199 },
        ConditionalCase{ "RangeOfAStaleTag", "Range: bytes=100-199\r\nIf-Range: \"stale\"\r\n", 200, 0, 999 },
        ConditionalCase{ "RangeOfAWeakTag", "Range: bytes=100-199\r\nIf-Range: W/{etag}\r\n", 200, 0, 999 },
        ConditionalCase{ "RangeOfOurDate", "Range: bytes=100-199\r\nIf-Range: {date}\r\n", 206, 100, 199 },
        ConditionalCase{ "RangeOfAnotherDate", "Range: bytes=100-199\r\nIf-Range: {older}\r\n", 200, 0, 999 },
        ConditionalCase{ "StaleRangeBeyondTheEnd", "Range: bytes=5000-\r\nIf-Range: \"stale\"\r\n", 200, 0, 999 },
        ConditionalCase{ "IfRangeWithoutRange", "If-Range: \"stale\"\r\n", 200, 0, 999 }),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DownloadTest, TheTagFollowsTheFileNotItsName)
{
    const QString path = write(QStringLiteral("clip.mp4"), pattern(1000));
    const QString first = get("/recordings/clip.mp4").header("etag").value_or(QString());
    EXPECT_TRUE(first.startsWith(QLatin1Char('"')) && first.endsWith(QLatin1Char('"'))) << first.toStdString();
    // A partial reply has to carry the tag of the whole file, or a client could not use it to
    // resume.
    EXPECT_EQ(get("/recordings/clip.mp4", "Range: bytes=0-9\r\n").header("etag"), first);

    // Same size and name, another file: a resumed download must not splice the two.
    const QString other = write(QStringLiteral("other.bin"), pattern(1000));
    // The replacement was written while the first file still existed, so the two cannot share an
    // inode number. Their bytes are equal too, so a tag made from name, size or content alone
    // would not change.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    const HttpReply resumed = get("/recordings/clip.mp4", ("Range: bytes=500-\r\nIf-Range: " + first + "\r\n").toLatin1());
    EXPECT_EQ(resumed.status, 200);
    EXPECT_NE(resumed.header("etag"), first);
    // Had the old tag still matched, this would be a 206 with the 500 bytes from offset 500.
    EXPECT_EQ(resumed.body.size(), 1000);
}

TEST_F(DownloadTest, TheFileBeingRecordedIsNeitherListedNorServed)
{
    ASSERT_NO_FATAL_FAILURE(mirror());
    write(QStringLiteral("earlier.mp4"), pattern(100));
    const recording::StartResult started = engine->start();
    ASSERT_TRUE(started.ok()) << started.error.toStdString();
    // The file needs content for the 404s below to mean anything, because an empty one is refused
    // in any case.
    output().appendToFile(5000);
    const QString name = started.url->fileName();
    // The link's target is a bare name, resolved within the save folder. It gives the growing file
    // a second name, which a check of names alone would let through.
    ASSERT_TRUE(QFile::link(name, QDir(folder).filePath(QStringLiteral("alias.mp4"))));

    const auto listed = [&] {
        QStringList names;
        for (const auto& entry : get("/recordings").json().array())
            names << entry.toObject().value("name").toString();
        return names;
    };
    EXPECT_EQ(listed(), (QStringList{ QStringLiteral("earlier.mp4") }));
    // Percent-encoded because the recording's name comes from the engine and may hold characters a
    // request path cannot.
    const QByteArray path = "/recordings/" + QUrl::toPercentEncoding(name);
    EXPECT_EQ(get(path).status, 404);
    EXPECT_EQ(get("/recordings/alias.mp4").status, 404);
    EXPECT_EQ(get("/recordings/earlier.mp4").status, 200);

    engine->stop();
    // After stop() the file still is not complete, so it stays withheld until the output finishes
    // and the engine is idle.
    EXPECT_EQ(get(path).status, 404) << "finishing";
    output().finishRecording();
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == recording::RecordingEngine::Phase::idle; }));
    // Three entries now: the earlier file, the recording and its alias, which appears as soon as
    // its target may be served.
    EXPECT_EQ(listed().size(), 3);
    const HttpReply done = get(path);
    EXPECT_EQ(done.status, 200);
    EXPECT_EQ(done.body.size(), 5000);
}

} // namespace
