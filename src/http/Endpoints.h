#pragma once

#include "http/ModelLinks.h"
#include "http/Router.h"

#include <QJsonObject>

namespace pixmoth::http {

// GET /status: what the app shows, for the studio.
struct StatusEndpoint {
    // The status object; the defaults stand in for objects that are gone.
    static QJsonObject statusJSON(const capture::CaptureManager* capture, const recording::RecordingEngine* recorder);
    static Answer status(const ModelLinks& links, const Job& job);
};

// Starting and stopping the recorder; a stop is answered once the file is complete.
struct RecordingControl {
    static Answer start(const ModelLinks& links, const Job& job);
    static Answer stop(const ModelLinks& links, const Job& job);
};

// The finished recordings: their list, and each file by name.
struct RecordingDownloads {
    static Answer list(const ModelLinks& links, const Job& job);
    static Answer file(const ModelLinks& links, const Job& job);
};

// Everything the service answers, first match first; requests from refused hosts or origins
// never reach it.
inline constexpr Endpoint routeTable[] = {
    { "OPTIONS", "", PathMatch::prefix, RunsOn::serviceThread, &preflight },
    { "GET", "/status", PathMatch::exact, RunsOn::mainThread, &StatusEndpoint::status },
    { "POST", "/record/start", PathMatch::exact, RunsOn::mainThread, &RecordingControl::start },
    { "POST", "/record/stop", PathMatch::exact, RunsOn::mainThread, &RecordingControl::stop },
    { "GET", "/recordings", PathMatch::exact, RunsOn::mainThread, &RecordingDownloads::list },
    { "GET", "/recordings/", PathMatch::prefix, RunsOn::mainThread, &RecordingDownloads::file },
};

} // namespace pixmoth::http
