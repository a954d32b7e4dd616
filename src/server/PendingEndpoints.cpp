#include "server/Endpoints.h"
#include "server/Response.h"

namespace pixmoth::http {

// The recording and library routes answer 404 until their model objects are part of the build.
namespace {
void notYetAvailable(const Job& job)
{
    job.connection->postReply(responseHead(404, job.route.origin, {}, 0));
}
} // namespace

void recordStartJob(const ModelLinks&, const Job& job)
{
    notYetAvailable(job);
}

void recordStopJob(const ModelLinks&, const Job& job)
{
    notYetAvailable(job);
}

void recordingsListJob(const ModelLinks&, const Job& job)
{
    notYetAvailable(job);
}

void downloadJob(const ModelLinks&, const Job& job)
{
    notYetAvailable(job);
}

} // namespace pixmoth::http
