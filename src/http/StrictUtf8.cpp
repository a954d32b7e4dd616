#include "http/StrictUtf8.h"

#include <QStringDecoder>

namespace pixmoth::http {

std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes)
{
    // A stateful decoder holds an incomplete tail back, waiting for more, without an error.
    if (!bytes.isValidUtf8())
        return std::nullopt;
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace pixmoth::http
