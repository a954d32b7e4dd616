/*
 * Finds one string setting by walking a serialized XSETTINGS block from its header through its
 * entries. Reader holds the position and the byte order; a read that would pass the end gives
 * nothing and does not move, and xsettingsString then gives up. Entries have no index, so each one
 * before the wanted one must be stepped over by its exact size.
 */
#include "app/XSettings.h"

#include <cstdint>

namespace pixmoth::app {

namespace {

enum class SettingType : std::uint8_t { integer = 0, string = 1, color = 2 };

// Reads the blob front to back in the byte order its first byte names; every read is checked.
class Reader {
public:
    explicit Reader(QByteArrayView blob)
        : m_blob(blob)
    {
    }

    bool setByteOrder()
    {
        const auto order = byte();
        if (!order || *order > 1)
            return false;
        // 0 means least significant byte first, 1 most significant first; three unused bytes
        // follow.
        m_bigEndian = *order == 1;
        return skip(3);
    }

    std::optional<std::uint8_t> byte()
    {
        if (m_at >= m_blob.size())
            return std::nullopt;
        return std::uint8_t(m_blob[m_at++]);
    }

    std::optional<std::uint32_t> card(int bytes)
    {
        if (m_blob.size() - m_at < bytes)
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            // Takes the most significant byte first in either order: the bytes 01 02 give 258 in
            // big-endian and 513 in little-endian.
            const std::uint32_t b = std::uint8_t(m_blob[m_at + (m_bigEndian ? i : bytes - 1 - i)]);
            value = (value << 8) | b;
        }
        m_at += bytes;
        return value;
    }

    // `length` bytes and the padding to the next multiple of four.
    std::optional<QByteArrayView> padded(std::uint32_t length)
    {
        // A length of 5 takes 8 bytes and returns the first 5; a length of 8 takes just 8. The
        // padding must be present even after the last entry. The returned view points into the
        // blob.
        const qsizetype whole = (qsizetype(length) + 3) & ~qsizetype(3);
        if (m_blob.size() - m_at < whole)
            return std::nullopt;
        const QByteArrayView bytes = m_blob.sliced(m_at, length);
        m_at += whole;
        return bytes;
    }

    bool skip(qsizetype bytes)
    {
        if (m_blob.size() - m_at < bytes)
            return false;
        m_at += bytes;
        return true;
    }

private:
    QByteArrayView m_blob;
    qsizetype m_at = 0;
    bool m_bigEndian = false;
};

} // namespace

std::optional<QString> xsettingsString(QByteArrayView blob, QByteArrayView name)
{
    Reader reader(blob);
    if (!reader.setByteOrder() || !reader.skip(4)) // the serial
        return std::nullopt;
    const auto count = reader.card(4);
    if (!count)
        return std::nullopt;
    // A count larger than the entries present ends at the first read that runs out of bytes.
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto type = reader.byte();
        // Each step runs only if the one before it succeeded, so the check below covers the whole
        // chain.
        const auto nameLength = reader.skip(1) ? reader.card(2) : std::nullopt;
        const auto settingName = nameLength ? reader.padded(*nameLength) : std::nullopt;
        if (!type || !settingName || !reader.skip(4)) // the last change's serial
            return std::nullopt;
        switch (SettingType(*type)) {
        case SettingType::integer:
            if (!reader.skip(4))
                return std::nullopt;
            break;
        case SettingType::color:
            if (!reader.skip(8))
                return std::nullopt;
            break;
        case SettingType::string: {
            const auto length = reader.card(4);
            const auto value = length ? reader.padded(*length) : std::nullopt;
            if (!value)
                return std::nullopt;
            // Names are compared for strings alone, so a number or colour of the same name is
            // passed over. The result is a copy, independent of the blob.
            if (*settingName == name)
                return QString::fromUtf8(*value);
            break;
        }
        default:
            // An unknown type's size is unknown: nothing after it can be read.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace pixmoth::app
