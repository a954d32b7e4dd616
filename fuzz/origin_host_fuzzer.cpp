/*
 * Splits the input into an Origin and a Host value and checks that whatever the policy allows is
 * local or, for an origin, one of the two domains or a subdomain.
 */
#include "FuzzCheck.h"
#include "http/OriginPolicy.h"

#include <QUrl>
#include <cstddef>
#include <cstdint>

using namespace pixmoth::http;

// The input up to the first NUL is an Origin value, the rest a Host value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QStringList domains{ QStringLiteral("pixmoth.app"), QStringLiteral("pixmoth.dev") };
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Without a NUL the whole input is the origin and the host stays a null string.
    const qsizetype split = bytes.indexOf('\0');
    const QString origin = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QString host = split < 0 ? QString() : QString::fromUtf8(bytes.mid(split + 1));

    if (isAllowedOrigin(origin, domains)) {
        // An allowed origin is echoed into the reply head.
        for (const QChar c : origin)
            FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7f);
        const QString name = QUrl(origin, QUrl::StrictMode).host().toLower();
        const bool local = name == QLatin1String("localhost") || name == QLatin1String("127.0.0.1")
            || name == QLatin1String("::1") || name == QLatin1String("[::1]");
        // The dot in the suffix matters: "a.pixmoth.app" passes, "notpixmoth.app" does not.
        const bool studio = name == QLatin1String("pixmoth.app") || name.endsWith(QLatin1String(".pixmoth.app"))
            || name == QLatin1String("pixmoth.dev") || name.endsWith(QLatin1String(".pixmoth.dev"));
        FUZZ_CHECK(local || studio);
    }
    if (isAllowedHost(host)) {
        const QString value = host.trimmed().toLower();
        // Only the start is compared, as a port may follow: "localhost:8080".
        FUZZ_CHECK(value.startsWith(QLatin1String("localhost")) || value.startsWith(QLatin1String("127.0.0.1"))
            || value.startsWith(QLatin1String("[::1]")));
    }
    // Holds for every input: a request without these headers is allowed.
    FUZZ_CHECK(isAllowedOrigin(std::nullopt, domains) && isAllowedHost(std::nullopt));
    return 0;
}
