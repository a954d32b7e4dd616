#pragma once

#include "capture/CaptureManager.h"
#include "library/RecordingsLibrary.h"
#include "library/StudioLink.h"
#include "recording/RecordingEngine.h"
#include "server/Connection.h"
#include "server/Request.h"
#include "server/Router.h"

#include <QJsonObject>
#include <QPointer>

namespace pixmoth::http {

// The service's weak links to the model objects; read on the main thread only.
struct ModelLinks {
    QPointer<CaptureManager> capture;
    QPointer<RecordingEngine> recorder;
    QPointer<RecordingsLibrary> library;
    QPointer<StudioLink> studio;
};

// A routed request on its way through a main-thread job.
struct Job {
    Route route;
    Request request;
    ConnectionPtr connection;
    QObject* context = nullptr; // main-thread owner of replies that wait; gone with the service
};

// The status object; the defaults stand in for objects that are gone.
QJsonObject statusJSON(const CaptureManager* capture, const RecordingEngine* recorder);

// Main-thread jobs of the routes that need the model objects. Each ends with one reply.
void statusJob(const ModelLinks& links, const Job& job);
void recordStartJob(const ModelLinks& links, const Job& job);
void recordStopJob(const ModelLinks& links, const Job& job);
void recordingsListJob(const ModelLinks& links, const Job& job);
void downloadJob(const ModelLinks& links, const Job& job);

} // namespace pixmoth::http
