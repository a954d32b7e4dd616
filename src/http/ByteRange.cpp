/*
 * Works out which bytes of a file to send for a Range header. parseRange cuts the text after the
 * unit at its first dash and reads both sides with parseRangeInteger; which sides hold a number
 * decides the form of the range. Another unit or a missing dash means the whole file.
 */
#include "http/ByteRange.h"

#include <algorithm>

namespace pixmoth::http {

std::optional<qint64> parseRangeInteger(const QString& text)
{
    qsizetype digitsFrom = 0;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
        digitsFrom = 1;
    if (text.size() == digitsFrom)
        return std::nullopt;
    // Checked by hand because toLongLong would also accept surrounding spaces.
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    // toLongLong checks the 64-bit range; a leading "+" is accepted by it.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

ByteRange parseRange(const std::optional<QString>& header, qint64 size)
{
    const ByteRange whole{ ByteRange::Kind::whole, 0, size - 1 };
    const ByteRange unsatisfiable{ ByteRange::Kind::unsatisfiable, 0, -1 };
    if (!header || !header->toLower().startsWith(QLatin1String("bytes=")))
        return whole;

    const QString rangeText = header->mid(6);
    const qsizetype dash = rangeText.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return whole;
    const QString left = rangeText.left(dash);
    const QString right = rangeText.mid(dash + 1);

    const std::optional<qint64> start = parseRangeInteger(left);
    const std::optional<qint64> end = parseRangeInteger(right);

    if (left.isEmpty() && end) {
        // Suffix form: the last n bytes. Compared without computing size - n, which can overflow.
        const qint64 n = *end;
        if (n <= 0)
            return unsatisfiable;
        // With a size of 1000, "bytes=-200" gives 800 to 999, and "bytes=-5000" gives the whole
        // file, 0 to 999.
        return { ByteRange::Kind::partial, n >= size ? 0 : size - n, size - 1 };
    }
    if (start) {
        const qint64 first = *start;
        if (end) {
            // An end past the file is cut to its last byte: "bytes=900-5000" of 1000 bytes gives
            // 900 to 999. A start of 1000 would then lie behind 999 and is unsatisfiable.
            const qint64 last = std::min(*end, size - 1);
            if (last < first)
                return unsatisfiable;
            return { ByteRange::Kind::partial, first, last };
        }
        if (first >= size)
            return unsatisfiable;
        return { ByteRange::Kind::partial, first, size - 1 };
    }
    // Reached when the left side is no number and this is no suffix form, as in "bytes=-": all
    // bytes, but as a partial answer.
    return { ByteRange::Kind::partial, 0, size - 1 };
}

} // namespace pixmoth::http
