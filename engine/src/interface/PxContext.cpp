#include "interface/PxContext.h"

#include "interface/PxInImage.h"
#include "interface/PxInSession.h"

PxContext::PxContext() : PxSigned(this) {}

PxContext::~PxContext()
{
    // Sub-sessions before their parents, and all of them before the status images that they edit.
    while (!sessions.empty())
        sessions.pop_back();
}
