#include "FuzzCheck.h"
#include "http/Request.h"

#include <cstddef>
#include <cstdint>

using namespace pixmoth::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto request = parse(bytes);
    if (!request)
        return 0;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    FUZZ_CHECK(end >= 0);
    // Only a head that is UTF-8 through and through, with a request line of two words, parses.
    FUZZ_CHECK(QByteArrayView(bytes.constData(), end).isValidUtf8());
    FUZZ_CHECK(!request->method.isEmpty());
    FUZZ_CHECK(!request->path.contains(QLatin1Char('?')));
    for (auto it = request->headers.cbegin(); it != request->headers.cend(); ++it) {
        FUZZ_CHECK(it.key() == it.key().toLower());
        FUZZ_CHECK(it.value() == it.value().trimmed());
    }
    // More bytes after the head change nothing.
    FUZZ_CHECK(parse(bytes + "\r\n\xff") == request);
    return 0;
}
