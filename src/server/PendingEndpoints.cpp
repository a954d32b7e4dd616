#include "server/Endpoints.h"
#include "server/Response.h"

namespace pixmoth::http {

// The recording routes answer 404 until the recording engine is part of the build.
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

} // namespace pixmoth::http
