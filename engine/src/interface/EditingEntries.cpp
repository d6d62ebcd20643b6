// The entry points that change statuses, and those of the undo history.

#include "interface/EntryGuard.h"
#include "interface/Records.h"

#include <cstdint>

using namespace pellux;
using classification::KaUndoHistory;

namespace {

// The change arrives as a member pointer, so that the entries which only alter the history share
// one set of handle checks and one exception guard.
PxStatus changeHistory(PxSession* handle, void (KaUndoHistory::*change)())
{
    return withSession(handle, [&](PxInSession& session) {
        (session.history().*change)();
        return PxOk;
    });
}

// Counterpart of changeHistory for the const counters; `count` is written only when PxOk is
// returned.
PxStatus readHistory(PxSession* handle, unsigned (KaUndoHistory::*read)() const, unsigned* count)
{
    return withSession(handle, [&](PxInSession& session) {
        // Tested after the session, so a bad handle together with a null `count` reports the
        // handle's error.
        if (!count)
            return PxRefused;
        *count = (session.history().*read)();
        return PxOk;
    });
}

} // namespace

PxStatus PxSelect(PxSession* handle, PxImage* statusImage, const PxSelection* selection,
                  PxPixelStatus newStatus, PxPixelStatus changeableStatuses, int bySegments, float tolerance,
                  PxProgressCallback callback, void* userData)
{
    return withStatusImage(handle, statusImage, [&](PxInSession& session, const PxInImage& image) {
        // A refusal is a plain return, not an exception, so it leaves the context usable; an
        // exception out of select() would fault it, and later calls would get PxFaulted.
        if (!isValid(selection))
            return PxRefused;
        return session.select(image, *selection, newStatus, changeableStatuses, bySegments, tolerance,
                              {callback, userData});
    });
}

PxStatus PxSetStatus(PxSession* handle, PxImage* statusImage, const PxSelection* statuses,
                     PxProgressCallback callback, void* userData)
{
    return withStatusImage(handle, statusImage, [&](PxInSession& session, const PxInImage& image) {
        // Stricter than PxSelect: here the selection's data holds the new statuses themselves, so
        // it has to be present before mask() is dereferenced.
        if (!isValid(statuses) || !statuses->data)
            return PxRefused;
        // The temporary region lives until the end of the full expression, so a mask that it owns
        // stays valid for the whole of setStatus().
        return session.setStatus(image, *SelectionRegion(*statuses).mask(), {callback, userData});
    });
}

PxStatus PxDespeckleSelection(PxSession* handle, PxImage* statusImage, std::uint8_t size,
                              PxProgressCallback callback, void* userData)
{
    return withStatusImage(handle, statusImage, [&](PxInSession& session, const PxInImage& image) {
        // Differs from the all-classes entry only in the statuses handed over: PxStUnassigned
        // here, PxStClasses there. A change to one call most likely belongs in the other too.
        return session.despeckle(image, PxStUnassigned, size, {callback, userData});
    });
}

PxStatus PxDespeckleSelectionAllClasses(PxSession* handle, PxImage* statusImage, std::uint8_t size,
                                        PxProgressCallback callback, void* userData)
{
    return withStatusImage(handle, statusImage, [&](PxInSession& session, const PxInImage& image) {
        return session.despeckle(image, PxStClasses, size, {callback, userData});
    });
}

PxStatus PxSmoothSelection(PxSession* handle, PxImage* statusImage, const PxSelection* area,
                           std::uint8_t strength, PxProgressCallback callback, void* userData)
{
    return withStatusImage(handle, statusImage, [&](PxInSession& session, const PxInImage& image) {
        // The area is optional: null skips the check and reaches smoothSelection() as null, while
        // an area that is given has to be valid.
        if (area && !isValid(area))
            return PxRefused;
        return session.smoothSelection(image, area, strength, {callback, userData});
    });
}

PxStatus PxAutoComplex(PxSession* handle, PxImage* statusImage, float amount, PxProgressCallback callback,
                       void* userData)
{
    return withStatusImage(handle, statusImage, [&](PxInSession& session, const PxInImage& image) {
        // The amount goes on as the caller gave it, and the session's own status becomes the
        // result of the entry.
        return session.autoComplex(image, amount, {callback, userData});
    });
}

PxStatus PxAutoComplexAlternative(PxSession* handle, PxImage* statusImage, float amount,
                                  PxProgressCallback callback, void* userData)
{
    return withStatusImage(handle, statusImage, [&](PxInSession& session, const PxInImage& image) {
        return session.autoComplexAlternative(image, amount, {callback, userData});
    });
}

PxStatus PxAutoFill(PxSession* handle, PxImage* statusImage, const PxRect* area, std::uint8_t mode,
                    float spread, PxProgressCallback callback, void* userData)
{
    return withStatusImage(handle, statusImage, [&](PxInSession& session, const PxInImage& image) {
        // Area, mode and spread are passed on unchanged, a null area included, so their
        // interpretation rests with autoFill().
        return session.autoFill(image, area, mode, spread, {callback, userData});
    });
}

PxStatus PxPullSubSessionStatus(PxSession* handle, PxImage* statusImage)
{
    // A session that has become an orphan never gets this far: withSession answers PxRefused
    // first.
    return withStatusImage(handle, statusImage, [](PxInSession& session, const PxInImage& image) {
        return session.pullStatus(image);
    });
}

PxStatus PxPushSubSessionStatus(PxSession* handle, PxImage* statusImage)
{
    return withStatusImage(handle, statusImage, [](PxInSession& session, const PxInImage& image) {
        // The image has already passed canEdit() for this very session, so a status image that
        // does not fit it gives PxBadStatusImage before any status moves.
        return session.pushStatus(image);
    });
}

PxStatus PxUndo(PxSession* handle, PxProgressCallback callback, void* userData)
{
    // Takes no status image handle, so the checks of withStatusImage do not apply; only the
    // session and its context are tested.
    return withSession(handle, [&](PxInSession& session) { return session.undo({callback, userData}); });
}

PxStatus PxRedo(PxSession* handle, PxProgressCallback callback, void* userData)
{
    return withSession(handle, [&](PxInSession& session) { return session.redo({callback, userData}); });
}

PxStatus PxClearRedo(PxSession* handle)
{
    // There is no separate call for the redo steps: this entry runs openAction, so a change to
    // what that does to the history also changes what callers get here.
    return changeHistory(handle, &KaUndoHistory::openAction);
}

PxStatus PxClearUndoRedo(PxSession* handle)
{
    return changeHistory(handle, &KaUndoHistory::clear);
}

PxStatus PxNumAvailableUndo(PxSession* handle, unsigned* count)
{
    return readHistory(handle, &KaUndoHistory::undoCount, count);
}

PxStatus PxNumAvailableRedo(PxSession* handle, unsigned* count)
{
    return readHistory(handle, &KaUndoHistory::redoCount, count);
}
