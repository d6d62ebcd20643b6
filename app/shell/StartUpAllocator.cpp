// The program's own allocation functions, in front of the C library's. While the run starts up, the toolkit
// and the C libraries under it build the window and draw it, and much of their code writes to the block it
// asked for without looking: an allocation that finds no room there would end the run with a signal deep in
// the toolkit, or later where what was half made is used. Nothing of the user's is open then, so such an
// allocation ends the run at once, with its status and its words. Once started up, an allocation that finds
// no room goes back to its caller as before, and the engine and the window handle and tell their lack of
// memory themselves.
//
// Every block still comes from the C library's allocator, and its own `free` gives it back. In the program
// alone: its libraries and its tests allocate as the C library does, and so does a build with a sanitizer,
// whose allocator replaces these.

#include "shell/RunApplication.h"
#include "support/SettingsMirror.h"
#include "support/StartUp.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <ctime>

// The C library's allocator under names of its own, which these do not replace.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

namespace {

/// The thread that ends the run for lack of room, once one does.
constinit std::atomic<pid_t> endingThread{0};

/// Room held while the start-up lasts under a limit on the address space, so that the settings can still be
/// copied to their folder as a start that finds no room ends; given back as the start-up ends.
constexpr std::size_t reserveBytes = std::size_t(1) << 20;
constinit std::atomic<void*> reserve{nullptr};

void giveBackReserve()
{
    if (void* held = reserve.exchange(nullptr))
        std::free(held);
}

/// Before each allocation: once the start-up has ended, the reserve is not needed.
inline void letGoOfReserveAfterStartUp()
{
    if (reserve.load(std::memory_order_relaxed) != nullptr && !startUpLasts()) [[unlikely]]
        giveBackReserve();
}

/// Writes its words as they are, for nothing else can be relied on to find room now: not even the stream of
/// the standard error. What the user chose meanwhile, such as the agreement that was just accepted, is then
/// copied to the settings folder, where it would be lost with the run.
[[noreturn]] void endForLackOfRoom()
{
    const pid_t thread = ::gettid();
    pid_t before = 0;
    if (!endingThread.compare_exchange_strong(before, thread)) {
        // The copy itself found no room.
        if (before == thread)
            ::_exit(ExitOutOfMemory);
        // Another thread ends the run, and this one goes no further meanwhile; should that end not come, as
        // where the copy waits on what this thread holds, this one ends it.
        const timespec pause{settingsPatience.count() + 1, 0};
        ::nanosleep(&pause, nullptr);
        ::_exit(ExitOutOfMemory);
    }
    static constexpr char words[] = "orvale: out of memory: there was no room to start the window\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, words, sizeof words - 1);
    endWithStatusAtFaults(ExitOutOfMemory);
    giveBackReserve();
    SettingsMirror::copyBeforeTheRunEnds(settingsPatience);
    ::_exit(ExitOutOfMemory);
}

/// Where an allocation found no room.
void lacked()
{
    if (errno == ENOMEM && startUpLasts()) [[unlikely]]
        endForLackOfRoom();
}

void* checked(void* block)
{
    if (block == nullptr) [[unlikely]]
        lacked();
    return block;
}

/// The C library's own function of that name, which has no other. Its lookup allocates only through the
/// functions above, which need no lookup.
template <class Function>
Function* libraryOwn(std::atomic<Function*>& known, const char* name)
{
    Function* function = known.load(std::memory_order_acquire);
    if (function == nullptr) [[unlikely]] {
        function = reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
        if (function == nullptr)
            std::abort();
        known.store(function, std::memory_order_release);
    }
    return function;
}

using PosixMemalign = int(void**, std::size_t, std::size_t);
using AlignedAlloc = void*(std::size_t, std::size_t);
using ReallocArray = void*(void*, std::size_t, std::size_t);

constinit std::atomic<PosixMemalign*> ownPosixMemalign{nullptr};
constinit std::atomic<AlignedAlloc*> ownAlignedAlloc{nullptr};
constinit std::atomic<ReallocArray*> ownReallocArray{nullptr};

/// Before anything of the program runs, on one thread.
[[gnu::constructor]] void lookUpLibraryOwn()
{
    libraryOwn(ownPosixMemalign, "posix_memalign");
    libraryOwn(ownAlignedAlloc, "aligned_alloc");
    libraryOwn(ownReallocArray, "reallocarray");
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        reserve = __libc_malloc(reserveBytes);
}

} // namespace

extern "C" {

void* malloc(std::size_t size) noexcept
{
    letGoOfReserveAfterStartUp();
    return checked(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    letGoOfReserveAfterStartUp();
    return checked(__libc_calloc(count, size));
}

// A block moved to no bytes is freed, and nothing comes back: that is no lack.
void* realloc(void* block, std::size_t size) noexcept
{
    letGoOfReserveAfterStartUp();
    void* moved = __libc_realloc(block, size);
    return block != nullptr && size == 0 ? moved : checked(moved);
}

void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept
{
    void* moved = libraryOwn(ownReallocArray, "reallocarray")(block, count, size);
    return block != nullptr && (count == 0 || size == 0) ? moved : checked(moved);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    return checked(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    return checked(libraryOwn(ownAlignedAlloc, "aligned_alloc")(alignment, size));
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept
{
    const int error = libraryOwn(ownPosixMemalign, "posix_memalign")(block, alignment, size);
    if (error == ENOMEM && startUpLasts()) [[unlikely]]
        endForLackOfRoom();
    return error;
}

void* valloc(std::size_t size) noexcept
{
    return checked(__libc_valloc(size));
}

void* pvalloc(std::size_t size) noexcept
{
    return checked(__libc_pvalloc(size));
}

} // extern "C"
