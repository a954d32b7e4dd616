/*
 * Works around two effects of GLib's shared thread pools: one function creates and frees an idle
 * pool, the other installs a log writer that swallows a single known message.
 */
#include "app/GLibThreadPools.h"

#include <cstring>
#include <glib.h>

namespace pixmoth::app {

namespace {

void noWork(gpointer, gpointer) { }

const char* field(const GLogField* fields, gsize count, const char* key)
{
    // A negative length marks a nul-terminated string; fields with an explicit length may lack the
    // terminator and are passed over.
    for (gsize i = 0; i < count; ++i)
        if (std::strcmp(fields[i].key, key) == 0 && fields[i].length < 0)
            return static_cast<const char*>(fields[i].value);
    return nullptr;
}

GLogWriterOutput writeLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
{
    const char* domain = field(fields, count, "GLIB_DOMAIN");
    const char* message = field(fields, count, "MESSAGE");
    // 32 is the length of the quoted prefix, so whatever reason follows it doesn't matter.
    if (domain && message && std::strcmp(domain, "GLib") == 0
        && std::strncmp(message, "Failed to set scheduler settings", 32) == 0)
        return G_LOG_WRITER_HANDLED;
    return g_log_writer_default(level, fields, count, data);
}

} // namespace

void settleGLibPoolThreadScheduling()
{
    // FALSE makes the pool a shared one, which is the kind that records the scheduling. No task is
    // pushed, so noWork doesn't run and there is nothing to wait for.
    g_thread_pool_free(g_thread_pool_new(noWork, nullptr, 1, FALSE, nullptr), TRUE, FALSE);
}

void dropRefusedSchedulingComplaint()
{
    g_log_set_writer_func(writeLog, nullptr, nullptr);
}

} // namespace pixmoth::app
