/*
 * Implements the checks and the new-handler switch that frame the entry points. Handles are tested
 * for life before anything in them is read, the session first and then its context.
 */
#include "interface/EntryGuard.h"

#include <mutex>
#include <new>

namespace pellux {

namespace {

std::mutex newHandlerMutex;
int runningEntries = 0;
std::new_handler savedNewHandler = nullptr;

} // namespace

NoNewHandler::NoNewHandler()
{
    const std::lock_guard lock(newHandlerMutex);
    // With two overlapping entries the first saves the handler and the second only counts;
    // whichever ends last restores it. The mutex keeps count and handler in step.
    if (runningEntries++ == 0)
        savedNewHandler = std::set_new_handler(nullptr);
}

NoNewHandler::~NoNewHandler()
{
    const std::lock_guard lock(newHandlerMutex);
    if (--runningEntries == 0)
        std::set_new_handler(savedNewHandler);
}

PxStatus CheckContext(const PxContext* context)
{
    if (!PxContext::isLive(context))
        return PxBadContext;
    return context->faulted ? PxFaulted : PxOk;
}

CheckedSession CheckSession(PxSession* handle)
{
    if (!PxInSession::isLive(handle))
        return {nullptr, PxBadSession};
    auto* session = static_cast<PxInSession*>(handle);
    const PxStatus code = CheckContext(&session->context());
    return {code == PxOk ? session : nullptr, code};
}

} // namespace pellux
