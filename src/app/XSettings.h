#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace pixmoth::app {

// The string setting `name` (such as "Gtk/FontName") in the XSETTINGS property a desktop's
// settings manager publishes. Nothing where the setting is missing, is not a string, or the
// blob (another client's bytes) is cut short or malformed.
std::optional<QString> xsettingsString(QByteArrayView blob, QByteArrayView name);

} // namespace pixmoth::app
