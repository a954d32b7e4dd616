#include "FuzzCheck.h"
#include "server/Request.h"
#include "server/Response.h"
#include "server/Router.h"

#include <QJsonObject>
#include <cstddef>
#include <cstdint>

using namespace pixmoth::http;

namespace {

// Every line of a reply head ends in CRLF and no header line is split: nothing the peer
// sent can add a line of its own.
void checkHead(const QByteArray& reply)
{
    const qsizetype end = reply.indexOf("\r\n\r\n");
    FUZZ_CHECK(end > 0);
    const QByteArray head = reply.left(end + 2);
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] == '\r')
            FUZZ_CHECK(i + 1 < head.size() && head[i + 1] == '\n');
        if (head[i] == '\n')
            FUZZ_CHECK(i > 0 && head[i - 1] == '\r');
        FUZZ_CHECK(head[i] != '\0');
    }
    FUZZ_CHECK(head.startsWith("HTTP/1.1 "));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto request = parse(bytes + "\r\n\r\n");
    if (!request)
        return 0;
    const Route decided = route(*request);
    FUZZ_CHECK(route(*request) == decided);
    if (!decided.needsMainThread()) {
        checkHead(immediateReply(decided));
    } else {
        // The main-thread jobs frame their replies with the route's origin.
        checkHead(responseHead(200, decided.origin, {}, 0));
        checkHead(jsonReply(200, decided.origin, QJsonValue(QJsonObject{})));
    }
    return 0;
}
