#pragma once

#include <QtGlobal>

namespace pixmoth::http {

// The loopback port the studio calls.
inline constexpr quint16 servicePort = 7777;

} // namespace pixmoth::http
