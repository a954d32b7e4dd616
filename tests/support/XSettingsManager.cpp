/*
 * Plays the settings manager on the X display named by DISPLAY: a window carries the blob as a
 * property and owns the screen's settings selection, through which clients find it. The
 * constructor does all the set-up and leaves a reason in m_error if there is no display to use;
 * the window lives until the destructor.
 */
#include "support/XSettingsManager.h"

#include <cstdlib>
#include <xcb/xcb.h>

namespace pixmoth::test {

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name)
{
    // The 0 asks the server to create the atom if it does not exist yet. The reply is allocated by
    // xcb and freed here; a failed request gives XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Everything sent so far has reached the server.
void roundTrip(xcb_connection_t* connection)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

XSettingsManager::XSettingsManager(const QByteArray& blob)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        m_error = QStringLiteral("no X display");
        return;
    }
    // xcb_connect returns a connection object even when it fails, so the error is asked for
    // separately and the destructor still has to disconnect.
    m_connection = xcb_connect(nullptr, &m_screen);
    if (xcb_connection_has_error(m_connection)) {
        m_error = QStringLiteral("the X display cannot be reached");
        return;
    }
    const xcb_atom_t selection = atom(m_connection, "_XSETTINGS_S" + QByteArray::number(m_screen));
    const xcb_atom_t settings = atom(m_connection, "_XSETTINGS_SETTINGS");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // The iterator starts at screen 0 and is stepped to the display's default screen, the one
    // named in the selection.
    for (int i = 0; i < m_screen; ++i)
        xcb_screen_next(&screens);
    m_window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screens.data->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // The property is filled before the selection is claimed, so a client that sees the owner also
    // finds the settings. Format 8 keeps the server from swapping bytes, which preserves the
    // blob's own order.
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, settings, settings, 8,
        std::uint32_t(blob.size()), blob.constData());
    xcb_set_selection_owner(m_connection, m_window, selection, XCB_CURRENT_TIME);
    // Requests are only queued until now; waiting for a reply means that other connections see the
    // manager once the constructor returns.
    roundTrip(m_connection);
}

XSettingsManager::~XSettingsManager()
{
    if (m_window != 0) {
        // The selection has no owner once its window is gone.
        xcb_destroy_window(m_connection, m_window);
        roundTrip(m_connection);
    }
    if (m_connection)
        xcb_disconnect(m_connection);
}

} // namespace pixmoth::test
