/*
 * Reports the state of capture and recording as one JSON object. status() first tells the studio
 * link which origin called, then has statusJSON() take a snapshot of both model objects and wraps
 * it in a reply. Either object may be null, in which case its fields fall back to idle values.
 */
#include "capture/CaptureManager.h"
#include "core/AppInfo.h"
#include "library/StudioLink.h"
#include "recording/RecordingEngine.h"
#include "http/Endpoints.h"
#include "http/Response.h"

#include <cmath>

namespace pixmoth::http {

namespace {

// Whole part of a frame dimension, as the studio expects integers.
qint64 wholePart(double value)
{
    // Converting NaN or infinity to an integer is undefined, so those become 0; 1079.9 becomes
    // 1079.
    return std::isfinite(value) ? qint64(std::trunc(value)) : 0;
}

} // namespace

QJsonObject StatusEndpoint::statusJSON(const capture::CaptureManager* capture, const recording::RecordingEngine* recorder)
{
    // What a start would find: a session on its way out is not connected any more.
    const bool connected = capture && capture->isRunning() && !capture->isStopping();
    QJsonValue device = QJsonValue::Null;
    if (connected) {
        // Asked only while connected; otherwise, or with no device selected, the field stays null.
        if (const auto selected = capture->selectedDevice())
            device = selected->localizedName();
    }
    // Does not depend on connected, so a size can be reported while connected is false.
    const QSizeF frame = capture ? capture->frameSize() : QSizeF(0, 0);

    const auto phase = recorder ? recorder->phase() : recording::RecordingEngine::Phase::idle;
    QJsonValue duration = 0;
    // The time is given only in the recording phase; while finishing, the reply says 0.
    if (phase == recording::RecordingEngine::Phase::recording)
        duration = recorder->duration();
    QJsonValue lastFile = QJsonValue::Null;
    // Only the file name goes out, not the folder it lies in.
    if (recorder && !recorder->lastFinishedURL().isEmpty())
        lastFile = recorder->lastFinishedURL().fileName();

    // "recording" is true in every phase but idle, so while a file is being finished both it and
    // "finishing" are true.
    return {
        { QStringLiteral("app"), QStringLiteral("pixmoth-mirror") },
        { QStringLiteral("version"), core::applicationVersion() },
        { QStringLiteral("connected"), connected },
        { QStringLiteral("device"), device },
        { QStringLiteral("width"), wholePart(frame.width()) },
        { QStringLiteral("height"), wholePart(frame.height()) },
        { QStringLiteral("recording"), phase != recording::RecordingEngine::Phase::idle },
        { QStringLiteral("finishing"), phase == recording::RecordingEngine::Phase::finishing },
        { QStringLiteral("duration"), duration },
        { QStringLiteral("lastFile"), lastFile },
    };
}

Answer StatusEndpoint::status(const ModelLinks& links, const Job& job)
{
    // A request without an origin still gets the status but leaves no mark on the link.
    if (job.route.origin && links.studio)
        links.studio->markSeen(*job.route.origin);
    return jsonReply(Status::ok, job.route.origin, statusJSON(links.capture.data(), links.recorder.data()));
}

} // namespace pixmoth::http
