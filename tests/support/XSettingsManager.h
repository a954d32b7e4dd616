#pragma once

#include <QByteArray>
#include <QString>

struct xcb_connection_t;

namespace pixmoth::test {

// A desktop settings manager of the test's own on the X server of DISPLAY: it owns the XSETTINGS
// selection of the default screen and publishes `blob` until it is destroyed.
class XSettingsManager {
public:
    explicit XSettingsManager(const QByteArray& blob);
    ~XSettingsManager();
    XSettingsManager(const XSettingsManager&) = delete;
    XSettingsManager& operator=(const XSettingsManager&) = delete;

    // Whether it publishes; else why not (no display).
    bool running() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    int screen() const { return m_screen; }

private:
    xcb_connection_t* m_connection = nullptr;
    int m_screen = 0;
    quint32 m_window = 0;
    QString m_error;
};

} // namespace pixmoth::test
