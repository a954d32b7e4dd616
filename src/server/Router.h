#pragma once

#include "server/Request.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace pixmoth::http {

// Where a request goes; what route() decides from the request alone.
struct Route {
    enum class Kind {
        refuseHost,
        refuseOrigin,
        preflight,
        status,
        recordStart,
        recordStop,
        recordingsList,
        download,
        notFound,
    };
    Kind kind = Kind::notFound;
    std::optional<QString> origin;
    bool allowPrivateNetwork = false; // preflight only
    QString name; // download only; empty when the name could not be decoded

    // Whether the route needs the model objects, so runs on the main thread.
    bool needsMainThread() const;
    bool operator==(const Route&) const = default;
};

Route route(const Request& request);

// The reply for a route answered on the service's thread (refusals, preflight, 404).
QByteArray immediateReply(const Route& route);

} // namespace pixmoth::http
