/*
 * Turns the name part of a download path into a local file path and a media type. Decoding comes
 * before the checks, so an escaped slash is refused like a plain one. A failed decoding yields an
 * empty name, which the path step refuses. The checks compare text alone.
 */
#include "http/DownloadName.h"

#include "http/StrictUtf8.h"

#include <QDir>

namespace pixmoth::http {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<QString> percentDecoded(const QByteArray& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes.append(text[i]);
            continue;
        }
        // Both digits must exist: "%4" (size 2) is refused, "%41" (size 3) passes.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    // Validated as a whole, since one character can span several escapes, as in "%C3%A9".
    return decodeUtf8Strictly(bytes);
}

QString downloadName(const QString& path)
{
    return percentDecoded(path.mid(12).toUtf8()).value_or(QString());
}

std::optional<QString> downloadFilePath(const QString& name, const QUrl& saveDirectory)
{
    // The leading-dot rule also covers "." and "..".
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return std::nullopt;
    // A NUL would cut the path short in C calls; 128 two-byte letters make 256 bytes, one too
    // many.
    if (name.contains(QChar(0)) || name.toUtf8().size() > maximumDownloadNameBytes)
        return std::nullopt;
    if (!saveDirectory.isLocalFile())
        return std::nullopt;
    const QString folder = QDir::cleanPath(saveDirectory.toLocalFile());
    const QString file = folder + QLatin1Char('/') + name;
    if (QDir::cleanPath(file.section(QLatin1Char('/'), 0, -2)) != folder)
        return std::nullopt;
    return file;
}

QString contentTypeForName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && name.mid(dot + 1).toLower() == QLatin1String("mov"))
        return QStringLiteral("video/quicktime");
    return QStringLiteral("video/mp4");
}

} // namespace pixmoth::http
