// The entry points that make and end contexts and sessions, analyse, and tune.

#include "interface/EntryGuard.h"
#include "interface/Records.h"
#include "utility/PxInProgress.h"

#include <memory>
#include <vector>

using namespace pellux;

namespace {

/// Constructs a session from `arguments` and gives it to `context`. Null when that is cancelled or fails.
template <typename... Arguments>
PxSession* beginSession(PxContext& context, Arguments&&... arguments)
{
    const PxStatus result = guarded(&context, [&] {
        try {
            context.sessions.push_back(std::make_unique<PxInSession>(arguments...));
            return PxOk;
        } catch (const PxExCancel&) {
            return PxCancelled;
        }
    });
    return result == PxOk ? context.sessions.back().get() : nullptr;
}

} // namespace

PxContext* PxInit()
{
    PxContext* context = nullptr;
    guarded(nullptr, [&] {
        context = new PxContext;
        return PxOk;
    });
    return context;
}

PxStatus PxFinish(PxContext* context)
{
    const PxStatus code = CheckContext(context);
    if (code == PxOk)
        delete context;
    return code;
}

PxMessageCallback PxSetMessageCallback(PxMessageCallback callback)
{
    return PxInProgress::setMessageCallback(callback);
}

PxSession* PxBeginSession(PxContext* context, unsigned width, unsigned height, unsigned rowBytes,
                          int pixelType, const void* pixels, const PxAnalysisParameters* parameters,
                          PxProgressCallback callback, void* userData)
{
    // A size beyond the range of int turns negative here, and is refused like one.
    const PxImage picture = imageRecord(static_cast<int>(width), static_cast<int>(height),
                                        static_cast<int>(rowBytes), pixelType, pixels);
    if (CheckContext(context) != PxOk || pixelType != PxPixelColour8 || !isValid(picture) ||
        (parameters && !isValid(*parameters)))
        return nullptr;
    return beginSession(*context, *context, picture, parameters, PxInSession::Listener{callback, userData});
}

PxSession* PxBeginSubSession(PxSession* parentHandle, const PxSelection* region, int forAnalysis,
                             const PxAnalysisParameters* parameters, PxProgressCallback callback,
                             void* userData)
{
    PxInSession* parent = CheckSession(parentHandle).session;
    if (!parent || parent->isOrphan() || !isValid(region) ||
        (forAnalysis && parameters && !isValid(*parameters)))
        return nullptr;
    if (empty(boundsOf(*region)) || !contains(parent->bounds(), boundsOf(*region)))
        return nullptr;
    return beginSession(parent->context(), *parent, *region, forAnalysis != 0, parameters,
                        PxInSession::Listener{callback, userData});
}

PxStatus PxEndSession(PxSession* handle, PxProgressCallback callback, void* userData)
{
    const CheckedSession checked = CheckSession(handle);
    if (checked.code != PxOk)
        return checked.code;
    PxContext& context = checked.session->context();
    return guarded(&context, [&] {
        const PxInProgress sink(callback, userData, "End Session", false);
        std::erase_if(context.sessions,
                      [&](const auto& session) { return session.get() == checked.session; });
        return PxOk;
    });
}

PxStatus PxSetAnalysisParameters(PxSession* handle, PxAnalysisParameters parameters)
{
    return withSession(handle, [&](PxInSession& session) {
        if (!isValid(parameters))
            return PxRefused;
        session.setAnalysisParameters(parameters);
        return PxOk;
    });
}

PxStatus PxResetAnalysisParameters(PxSession* handle)
{
    return withSession(handle, [](PxInSession& session) {
        session.resetVariables();
        return PxOk;
    });
}

PxStatus PxAnalyseImage(PxSession* handle, PxProgressCallback callback, void* userData)
{
    return withSession(handle, [&](PxInSession& session) {
        return session.analyseImage({callback, userData});
    });
}

PxStatus PxReleaseAnalysis(PxSession* handle)
{
    return withSession(handle, [](PxInSession& session) { return session.giveBackAnalysis(); });
}

PxStatus PxSetVariable(PxSession* handle, const char* name, float fraction)
{
    return withSession(
        handle, [&](PxInSession& session) { return name ? session.setVariable(name, fraction) : PxRefused; });
}

PxStatus PxGetVariable(PxSession* handle, PxVariable* out, const char* name)
{
    return withSession(handle, [&](PxInSession& session) {
        const PxVariable* variable = name ? session.findVariable(name) : nullptr;
        if (!variable || !out)
            return PxRefused;
        *out = *variable;
        return PxOk;
    });
}
