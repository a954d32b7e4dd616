#pragma once

#include "capture/v4l2/V4l2DeviceRules.h"

#include <optional>

namespace pixmoth::capture::v4l2 {

// Asks a /dev/video* node what it is and which capture modes it offers (VIDIOC_QUERYCAP and the
// format, frame size and frame interval enumerations). A node that cannot be opened for lack of
// permission gives only `openError`; a node that is gone gives nothing.
std::optional<V4l2Capabilities> probeV4l2Node(const QString& node);

// Whether this process may open the node for capture: 0, or the errno value open() gave.
int v4l2OpenError(const QString& node);

} // namespace pixmoth::capture::v4l2
