#include "interface/PxContext.h"

#include "interface/PxInImage.h"
#include "interface/PxInSession.h"

#include <vector>

PxContext::PxContext() : PxSigned(this) {}

void PxContext::deleteImage(const PxInImage& image) noexcept
{
    for (const std::unique_ptr<PxInSession>& session : sessions)
        session->forgetStatusImage(image);
    std::erase_if(images, [&](const std::unique_ptr<PxInImage>& own) { return own.get() == &image; });
}

PxContext::~PxContext()
{
    // Sub-sessions before their parents, and all of them before the status images that they edit.
    while (!sessions.empty())
        sessions.pop_back();
}
