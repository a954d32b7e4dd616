#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace pixmoth::http {

// Whether a page of this origin may use the service. No origin (a local program) is allowed.
bool isAllowedOrigin(const std::optional<QString>& origin);
bool isAllowedOrigin(const std::optional<QString>& origin, const QStringList& studioDomains);

// Whether the Host header names the loopback host. Guards against DNS rebinding, where a
// page of another name reaches 127.0.0.1 as same-origin and sends no Origin. No header is allowed.
bool isAllowedHost(const std::optional<QString>& hostHeader);

} // namespace pixmoth::http
