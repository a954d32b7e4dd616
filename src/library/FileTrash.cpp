/*
 * Hands a file to GIO's trash call; an empty result means success, and otherwise the text gives
 * GIO's reason for failing.
 */
#include "library/FileTrash.h"

#include <QFile>
#include <gio/gio.h>

namespace pixmoth::library {

std::optional<QString> moveToTrash(const QString& path)
{
    g_autoptr(GFile) file = g_file_new_for_path(QFile::encodeName(path).constData());
    g_autoptr(GError) error = nullptr;
    if (g_file_trash(file, nullptr, &error))
        return std::nullopt;
    return QString::fromUtf8(error ? error->message : "unknown error");
}

} // namespace pixmoth::library
