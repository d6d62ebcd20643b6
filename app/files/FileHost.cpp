/*
 * Holds the caller until the engine is idle.
 */
#include "files/FileHost.h"

#include "document/PelluxThread.h"

bool FileHost::waitForEngine(const QString& /*purpose*/)
{
    // With no engine, the answer is true at once.
    if (PelluxThread* engine = PelluxThread::instance())
        engine->waitUntilIdle();
    return true;
}
