/*
 * Builds the blob in two parts: the chained calls append records to m_settings and count them, and
 * bytes() puts the header in front. Numbers go through encoded(), which applies the byte order
 * chosen at construction.
 */
#include "support/XSettingsBlob.h"

namespace pixmoth::test {

XSettingsBlob& XSettingsBlob::integer(const QByteArray& name, qint32 value)
{
    header(0, name);
    card(quint32(value), 4);
    ++m_count;
    return *this;
}

XSettingsBlob& XSettingsBlob::color(const QByteArray& name)
{
    header(2, name);
    // Equal bytes read the same in either byte order, so encoded() is not needed.
    m_settings.append(QByteArray(8, '\x7f'));
    ++m_count;
    return *this;
}

XSettingsBlob& XSettingsBlob::string(const QByteArray& name, const QByteArray& value)
{
    header(1, name);
    card(quint32(value.size()), 4);
    padded(value);
    ++m_count;
    return *this;
}

// Neither counts nor pads, so bytes whose length is not a multiple of four shift whatever follows
// off its alignment.
XSettingsBlob& XSettingsBlob::raw(const QByteArray& bytes)
{
    m_settings.append(bytes);
    return *this;
}

XSettingsBlob& XSettingsBlob::claimCount(quint32 count)
{
    m_claimed = count;
    return *this;
}

QByteArray XSettingsBlob::bytes() const
{
    QByteArray out;
    out.append(char(m_bigEndian ? 1 : 0));
    out.append(QByteArray(3, '\0'));
    out.append(encoded(7, 4)); // serial
    // Zero stands for no claim, so claimCount(0) yields the real count.
    out.append(encoded(m_claimed ? m_claimed : m_count, 4));
    out.append(m_settings);
    return out;
}

QByteArray XSettingsBlob::encoded(quint32 value, int bytes) const
{
    // The value 0x0102 in two bytes becomes 02 01 in little-endian order and 01 02 in big-endian
    // order.
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[m_bigEndian ? bytes - 1 - i : i] = char((value >> (8 * i)) & 0xff);
    return out;
}

void XSettingsBlob::card(quint32 value, int bytes)
{
    m_settings.append(encoded(value, bytes));
}

void XSettingsBlob::padded(const QByteArray& bytes)
{
    m_settings.append(bytes);
    // The outer remainder keeps full groups unpadded: 5 bytes get 3 zeros, 8 get none.
    m_settings.append(QByteArray((4 - bytes.size() % 4) % 4, '\0'));
}

void XSettingsBlob::header(quint8 type, const QByteArray& name)
{
    m_settings.append(char(type));
    m_settings.append('\0');
    card(quint32(name.size()), 2);
    padded(name);
    card(3, 4); // last change's serial
}

} // namespace pixmoth::test
