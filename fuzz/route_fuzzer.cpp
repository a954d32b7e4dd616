#include "FuzzCheck.h"
#include "http/Endpoints.h"
#include "http/Request.h"
#include "http/Response.h"
#include "http/Router.h"

#include <QJsonObject>
#include <array>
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

// The main-thread handlers need the model objects to link; in their place, one that frames a
// reply with the route's origin as they all do.
Answer framedReply(const ModelLinks&, const Job& job)
{
    return jsonReply(Status::ok, job.route.origin, QJsonValue(QJsonObject{}));
}

// The service's own table, read at compile time, with that stand-in for each main-thread handler.
constexpr auto table = [] {
    std::array<Endpoint, std::size(routeTable)> lines{};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i] = routeTable[i];
        if (lines[i].runsOn == RunsOn::mainThread)
            lines[i].handler = &framedReply;
    }
    return lines;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto request = parse(bytes + "\r\n\r\n");
    if (!request)
        return 0;
    const Route decided = route(*request, table);
    FUZZ_CHECK(route(*request, table) == decided);
    FUZZ_CHECK(decided.handler != nullptr);
    // The handlers' own texts are fixed; what the peer sent reaches a head through the origin.
    const Answer answer = decided.handler(ModelLinks{}, Job{ decided, *request, nullptr, nullptr });
    FUZZ_CHECK(answer.has_value());
    checkHead(*answer);
    if (decided.needsMainThread())
        checkHead(responseHead(Status::ok, decided.origin, {}, 0));
    return 0;
}
