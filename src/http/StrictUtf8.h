#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace pixmoth::http {

// The text the bytes spell in UTF-8, or nothing unless every byte belongs to a complete,
// well-formed sequence: a sequence cut off at the end is refused too. A leading byte-order
// mark is kept as text.
std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes);

} // namespace pixmoth::http
