/*
 * Decides from the Origin and Host headers whether a request may use the loopback service. Both
 * checks let an absent header pass, compare in lower case and share one list of loopback names;
 * the origin check also accepts the studio domains and their subdomains. Neither compares the
 * port.
 */
#include "http/OriginPolicy.h"

#include "core/AppInfo.h"

#include <QUrl>
#include <algorithm>

namespace pixmoth::http {

namespace {

bool isLocalHost(const QString& lowerCaseHost)
{
    return lowerCaseHost == QLatin1String("localhost") || lowerCaseHost == QLatin1String("127.0.0.1")
        || lowerCaseHost == QLatin1String("::1");
}

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

} // namespace

bool isAllowedOrigin(const std::optional<QString>& origin)
{
    return isAllowedOrigin(origin, core::studioDomains());
}

bool isAllowedOrigin(const std::optional<QString>& origin, const QStringList& studioDomains)
{
    if (!origin)
        return true;
    // The origin is echoed into the reply head: a lone CR or LF in it must never get there.
    if (hasControlCharacter(*origin))
        return false;
    const QUrl url(*origin, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    QString host = url.host().toLower();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    // An opaque origin, sent as the text "null", parses as a bare path without a host and is
    // refused here.
    if (host.isEmpty())
        return false;
    if (isLocalHost(host))
        return true;
    for (const QString& domain : studioDomains) {
        const QString d = domain.toLower();
        // An empty entry would make the suffix below a lone dot, which matches any host written
        // with a trailing dot.
        if (d.isEmpty())
            continue;
        // The added dot keeps the match on a label boundary: for "example.com", "a.example.com"
        // passes and "badexample.com" does not.
        if (host == d || host.endsWith(QLatin1Char('.') + d))
            return true;
    }
    return false;
}

bool isAllowedHost(const std::optional<QString>& hostHeader)
{
    if (!hostHeader)
        return true;
    const QString value = hostHeader->trimmed().toLower();
    if (value.startsWith(QLatin1Char('['))) {
        const qsizetype close = value.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        const QString rest = value.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return false;
        // Only an IPv6 address is ever written in brackets; "[localhost]" names no host.
        return QStringView(value).mid(1, close - 1) == QLatin1String("::1");
    }
    // Cuts off the port: "localhost:8080" leaves "localhost". An unbracketed "::1" leaves an empty
    // string and is refused.
    return isLocalHost(value.section(QLatin1Char(':'), 0, 0));
}

} // namespace pixmoth::http
