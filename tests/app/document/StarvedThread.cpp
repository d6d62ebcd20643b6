#include "app/document/StarvedThread.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool starved = false;

void* allocate(std::size_t size) noexcept
{
    return starved ? nullptr : std::malloc(size);
}

} // namespace

StarvedThread::StarvedThread()
{
    starved = true;
}

StarvedThread::~StarvedThread()
{
    starved = false;
}

// The sanitizers bring their own version of each of these, so all have to be replaced together.
// clang-format off
void* operator new(std::size_t size) { void* block = allocate(size); return block ? block : throw std::bad_alloc(); }
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
// clang-format on
