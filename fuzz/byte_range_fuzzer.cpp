#include "FuzzCheck.h"
#include "http/ByteRange.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace pixmoth::http;

// The first eight bytes are the file's size, the rest the Range header.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < sizeof(std::uint64_t))
        return 0;
    std::uint64_t raw = 0;
    std::memcpy(&raw, data, sizeof raw);
    // Files the service serves are not empty; sizes up to 2^62 cover every real one.
    const qint64 fileSize = qint64(raw % (std::uint64_t(1) << 62)) + 1;
    const QString header
        = QString::fromUtf8(reinterpret_cast<const char*>(data) + sizeof raw, qsizetype(size - sizeof raw));

    for (const auto& value : { std::optional<QString>(header), std::optional<QString>() }) {
        const ByteRange range = parseRange(value, fileSize);
        switch (range.kind) {
        case ByteRange::Kind::whole:
            FUZZ_CHECK(range.first == 0 && range.last == fileSize - 1 && range.length() == fileSize);
            break;
        case ByteRange::Kind::partial:
            FUZZ_CHECK(0 <= range.first && range.first <= range.last && range.last < fileSize);
            FUZZ_CHECK(range.length() == range.last - range.first + 1);
            break;
        case ByteRange::Kind::unsatisfiable:
            FUZZ_CHECK(value.has_value());
            break;
        }
    }
    return 0;
}
