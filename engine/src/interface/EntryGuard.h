#pragma once

// The frame around every entry point: no new-handler while it runs, handles checked first, and no
// exception let out.

#include "interface/PxContext.h"
#include "interface/PxInImage.h"
#include "interface/PxInSession.h"
#include "pellux.h"

#include <new>

namespace pellux {

/// While any of these lives the process has no new-handler, so that a failed allocation in the engine
/// throws instead of calling into the application. They may overlap on different threads.
class NoNewHandler {
public:
    NoNewHandler();
    ~NoNewHandler();
    NoNewHandler(const NoNewHandler&) = delete;
    NoNewHandler& operator=(const NoNewHandler&) = delete;
};

/// PxOk, PxBadContext or PxFaulted.
PxStatus CheckContext(const PxContext* context);

struct CheckedSession {
    PxInSession* session; ///< Null unless `code` is PxOk.
    PxStatus code;
};

CheckedSession CheckSession(PxSession* handle);

/// Runs `body()` as an entry. An exception faults `context` if there is one. It is an unexpected failure,
/// unless memory ran out: then it is PxFatalOutOfMemory, or PxOutOfMemory without a context to fault.
template <typename Body>
PxStatus guarded(PxContext* context, Body body)
{
    const NoNewHandler noNewHandler;
    try {
        return body();
    } catch (const std::bad_alloc&) {
        if (!context)
            return PxOutOfMemory;
        context->faulted = true;
        return PxFatalOutOfMemory;
    } catch (...) {
        if (context)
            context->faulted = true;
        return PxUnexpectedFailure;
    }
}

/// Runs `body(session)` as an entry, if the handle is good.
template <typename Body>
PxStatus withSession(PxSession* handle, Body body)
{
    const CheckedSession checked = CheckSession(handle);
    if (checked.code != PxOk)
        return checked.code;
    if (checked.session->isOrphan())
        return PxRefused;
    return guarded(&checked.session->context(), [&] { return body(*checked.session); });
}

/// Runs `body(session, image)` as an entry, if both handles are good and fit each other.
template <typename Body>
PxStatus withStatusImage(PxSession* sessionHandle, PxImage* imageHandle, Body body)
{
    if (!PxInImage::isLive(imageHandle))
        return PxBadStatusImage;
    const auto& image = static_cast<const PxInImage&>(*imageHandle);
    return withSession(sessionHandle, [&](PxInSession& session) {
        return session.canEdit(image) ? body(session, image) : PxBadStatusImage;
    });
}

} // namespace pellux
