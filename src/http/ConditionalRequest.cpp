/*
 * Decides from a file's state on disk whether a client's copy is still current and whether a range
 * of it may be sent. fileVersionOf derives an entity tag and a date from stat data; isNotModified
 * and rangeMayApply compare these with the request's headers. Dates are written by formatHttpDate
 * and read by parseHttpDate, which leaves the range checks to secondsOf. A header value that
 * cannot be read never counts as a match.
 */
#include "http/ConditionalRequest.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <ctime>

namespace pixmoth::http {

namespace {

// Both tables are in the order of tm_wday and tm_mon, which index them directly. The names are
// spelled out because HTTP dates are English whatever the locale.
constexpr std::array<const char*, 7> dayNames{ "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
constexpr std::array<const char*, 12> monthNames{ "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
    "Oct", "Nov", "Dec" };

// Compares with case. The -1 for an unknown name makes secondsOf refuse the date.
int monthIndex(const QString& name)
{
    for (std::size_t i = 0; i < monthNames.size(); ++i)
        if (name == QLatin1String(monthNames[i]))
            return int(i);
    return -1;
}

std::optional<qint64> secondsOf(int year, int month, int day, int hour, int minute, int second)
{
    // Second 60 is let through for leap seconds; timegm carries it into the next minute.
    if (month < 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::tm parts = {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the fields as UTC and rewrites them in normal form: 30 February 2023 comes back
    // as 2 March, so the day no longer equals the one put in.
    const time_t seconds = ::timegm(&parts);
    // A day past the month's end is normalised by timegm; such a date is not a date.
    if (parts.tm_mday != day)
        return std::nullopt;
    return qint64(seconds);
}

// The opaque tags of an If-None-Match list, W/ dropped (weak comparison); nothing when malformed.
std::optional<QStringList> entityTags(const QString& list)
{
    QStringList tags;
    qsizetype i = 0;
    const qsizetype n = list.size();
    while (i < n) {
        const QChar c = list[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char(',')) {
            ++i;
            continue;
        }
        if (list.mid(i, 2) == QLatin1String("W/"))
            i += 2;
        if (i >= n || list[i] != QLatin1Char('"'))
            return std::nullopt;
        // The search goes from quote to quote, so a comma inside a tag does not split it.
        const qsizetype close = list.indexOf(QLatin1Char('"'), i + 1);
        if (close < 0)
            return std::nullopt;
        // The quotes stay on, since FileVersion::entityTag carries them too and the two are
        // compared as text.
        tags << list.mid(i, close - i + 1);
        i = close + 1;
    }
    return tags;
}

} // namespace

FileVersion fileVersionOf(const struct stat& info)
{
    FileVersion version;
    version.modifiedSeconds = qint64(info.st_mtim.tv_sec);
    version.modifiedNanoseconds = qint64(info.st_mtim.tv_nsec);
    // Unsigned, so a time before 1970 wraps in a defined way; the number only has to differ
    // between versions.
    const quint64 modifiedNs = quint64(version.modifiedSeconds) * 1'000'000'000u + quint64(version.modifiedNanoseconds);
    // Inode, size and time in hexadecimal: inode 255 and size 4096 begin the tag with "ff-1000-.
    // The inode tells a file from another one renamed into its place with equal size and time.
    version.entityTag = QStringLiteral("\"%1-%2-%3\"")
                            .arg(quint64(info.st_ino), 0, 16)
                            .arg(quint64(info.st_size), 0, 16)
                            .arg(modifiedNs, 0, 16);
    version.lastModified = formatHttpDate(version.modifiedSeconds);
    return version;
}

bool isNotModified(const Preconditions& request, const FileVersion& version)
{
    // When If-None-Match is present it decides alone; If-Modified-Since is not looked at, even if
    // no tag matches.
    if (request.ifNoneMatch) {
        const QString value = request.ifNoneMatch->trimmed();
        if (value == QLatin1String("*"))
            return true;
        const auto tags = entityTags(value);
        return tags && tags->contains(version.entityTag);
    }
    if (request.ifModifiedSince) {
        const auto since = parseHttpDate(*request.ifModifiedSince);
        // Compared in whole seconds, because an HTTP date has no fraction. A date later than the
        // file's also means that nothing changed.
        return since && version.modifiedSeconds <= *since;
    }
    return false;
}

// When this is false the client's part may belong to another version, and joining a new range to
// it would mix the two.
bool rangeMayApply(const Preconditions& request, const FileVersion& version, qint64 nowSeconds)
{
    if (!request.ifRange)
        return true;
    const QString value = request.ifRange->trimmed();
    if (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1String("W/")))
        return value == version.entityTag; // strong comparison: a weak tag never matches
    // A date is only as strong as the clock: a file changed in the last second may change again
    // within the same second.
    const auto date = parseHttpDate(value);
    // The date must be equal, not merely later. For a file changed at second 100, the date counts
    // from second 102 on; at 101 it is still refused.
    return date && *date == version.modifiedSeconds && version.modifiedSeconds + 2 <= nowSeconds;
}

std::optional<qint64> parseHttpDate(const QString& text)
{
    // The three date forms that HTTP knows. The patterns cover the whole text and are compiled
    // once, on first use.
    static const QRegularExpression imfFixdate(
        QStringLiteral("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\\d{2}) ([A-Z][a-z]{2}) (\\d{4}) (\\d{2}):(\\d{2}):(\\d{2}) GMT$"));
    static const QRegularExpression rfc850(QStringLiteral(
        "^(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday), (\\d{2})-([A-Z][a-z]{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2}) GMT$"));
    static const QRegularExpression asctime(
        QStringLiteral("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun) ([A-Z][a-z]{2}) ([ \\d]\\d) (\\d{2}):(\\d{2}):(\\d{2}) (\\d{4})$"));
    const QString value = text.trimmed();
    if (const auto m = imfFixdate.match(value); m.hasMatch()) {
        return secondsOf(m.captured(4).toInt(), monthIndex(m.captured(3)), m.captured(2).toInt(), m.captured(5).toInt(),
            m.captured(6).toInt(), m.captured(7).toInt());
    }
    if (const auto m = rfc850.match(value); m.hasMatch()) {
        // Two-digit years: those that would lie more than 50 years ahead are in the past century.
        int year = 2000 + m.captured(4).toInt();
        std::tm now = {};
        const time_t t = ::time(nullptr);
        ::gmtime_r(&t, &now);
        // In 2025 the limit is 2075: "75" stays 2075, while "76" becomes 1976.
        if (year > now.tm_year + 1900 + 50)
            year -= 100;
        return secondsOf(year, monthIndex(m.captured(3)), m.captured(2).toInt(), m.captured(5).toInt(),
            m.captured(6).toInt(), m.captured(7).toInt());
    }
    if (const auto m = asctime.match(value); m.hasMatch()) {
        // Here the year comes last, and a one-digit day is padded with a space, as in "Nov  6".
        return secondsOf(m.captured(7).toInt(), monthIndex(m.captured(2)), m.captured(3).trimmed().toInt(),
            m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    }
    return std::nullopt;
}

// Formats in UTC with fixed widths, so 0 gives "Thu, 01 Jan 1970 00:00:00 GMT", which
// parseHttpDate reads back to 0.
QString formatHttpDate(qint64 secondsSinceEpoch)
{
    const time_t t = time_t(secondsSinceEpoch);
    std::tm parts = {};
    ::gmtime_r(&t, &parts);
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 GMT")
        .arg(QLatin1String(dayNames[std::size_t(parts.tm_wday)]))
        .arg(parts.tm_mday, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(monthNames[std::size_t(parts.tm_mon)]))
        .arg(parts.tm_year + 1900, 4, 10, QLatin1Char('0'))
        .arg(parts.tm_hour, 2, 10, QLatin1Char('0'))
        .arg(parts.tm_min, 2, 10, QLatin1Char('0'))
        .arg(parts.tm_sec, 2, 10, QLatin1Char('0'));
}

} // namespace pixmoth::http
