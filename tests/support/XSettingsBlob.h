#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace pixmoth::test {

// An XSETTINGS blob as a desktop's settings manager writes it, in either byte order; raw() and
// claimCount() make malformed ones.
class XSettingsBlob {
public:
    explicit XSettingsBlob(bool bigEndian = false)
        : m_bigEndian(bigEndian)
    {
    }

    XSettingsBlob& integer(const QByteArray& name, qint32 value);
    XSettingsBlob& color(const QByteArray& name);
    XSettingsBlob& string(const QByteArray& name, const QByteArray& value);
    XSettingsBlob& raw(const QByteArray& bytes);
    // The count the header gives, where it is to differ from the settings written.
    XSettingsBlob& claimCount(quint32 count);

    QByteArray bytes() const;

private:
    QByteArray encoded(quint32 value, int bytes) const;
    void card(quint32 value, int bytes);
    void padded(const QByteArray& bytes);
    void header(quint8 type, const QByteArray& name);

    bool m_bigEndian;
    QByteArray m_settings;
    quint32 m_count = 0;
    quint32 m_claimed = 0;
};

} // namespace pixmoth::test
