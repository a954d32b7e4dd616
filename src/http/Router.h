#pragma once

#include "http/Request.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <span>

namespace pixmoth::http {

class Connection;
struct Job;
struct ModelLinks;

// A handler's reply in full, or nothing when the handler answers on the connection itself later.
using Answer = std::optional<QByteArray>;
using Handler = Answer (*)(const ModelLinks& links, const Job& job);

enum class PathMatch { exact, prefix };
// Handlers that read the model objects run on the main thread; the others on the service's
// thread, where they are given no model objects.
enum class RunsOn { serviceThread, mainThread };

// One line of the route table.
struct Endpoint {
    const char* method;
    const char* path;
    PathMatch match;
    RunsOn runsOn;
    Handler handler;
};

// Where a request goes; what route() decides from the request alone.
struct Route {
    Handler handler = nullptr;
    RunsOn runsOn = RunsOn::serviceThread;
    std::optional<QString> origin;

    bool needsMainThread() const { return runsOn == RunsOn::mainThread; }
    bool operator==(const Route&) const = default;
};

// A routed request on its way to its handler.
struct Job {
    Route route;
    Request request;
    std::shared_ptr<Connection> connection;
    QObject* context = nullptr; // main-thread owner of replies that wait; gone with the service
};

// Refuses foreign hosts and origins and cross-site requests that name no origin, then takes the first line of the table that matches
// (the service's is `routeTable`); anything else is not found.
Route route(const Request& request, std::span<const Endpoint> table);

// The router's own handlers, all on the service's thread.
Answer refuseHost(const ModelLinks& links, const Job& job);
Answer refuseOrigin(const ModelLinks& links, const Job& job);
Answer refuseCrossSite(const ModelLinks& links, const Job& job);
Answer preflight(const ModelLinks& links, const Job& job);
Answer notFound(const ModelLinks& links, const Job& job);

} // namespace pixmoth::http
