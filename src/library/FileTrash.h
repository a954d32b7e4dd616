#pragma once

#include <QString>
#include <optional>

namespace pixmoth::library {

// Moves the file to the user's Trash, or to the Trash folder of its own volume, as the
// desktop's shared Trash layout (freedesktop.org) has it. The reason when it could not be moved.
std::optional<QString> moveToTrash(const QString& path);

} // namespace pixmoth::library
