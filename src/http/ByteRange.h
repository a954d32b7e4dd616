#pragma once

#include <QString>
#include <optional>

namespace pixmoth::http {

// What a download sends for a "Range" header: the whole file, one range, or nothing (416).
struct ByteRange {
    enum class Kind { whole, partial, unsatisfiable };
    Kind kind = Kind::whole;
    qint64 first = 0;
    qint64 last = -1;

    qint64 length() const { return last - first + 1; }
    bool operator==(const ByteRange&) const = default;
};

// The range to send of a file of `size` bytes (at least 1). Only the "bytes=" unit is read, and
// of a list of ranges only the first start counts.
ByteRange parseRange(const std::optional<QString>& header, qint64 size);

// An optional sign and decimal digits, nothing else, within the signed 64-bit range.
std::optional<qint64> parseRangeInteger(const QString& text);

} // namespace pixmoth::http
