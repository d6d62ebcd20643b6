#include "host/MappedFile.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>

namespace {

/// The bytes that a thread is touching, and where it goes back to when one of them is not there.
struct Touching {
    const uchar* begin;
    const uchar* end;
    sigjmp_buf back;
};

constinit thread_local Touching* touching = nullptr;
struct sigaction previousBusErrorAction {};

void onBusError(int number, siginfo_t* info, void* context)
{
    const auto* address = static_cast<const uchar*>(info->si_addr);
    if (Touching* current = touching; current && address >= current->begin && address < current->end)
        siglongjmp(current->back, 1);
    // Not one of ours: as it would have been without us. Where that is the system's own handling, the
    // access is made again as the handler returns, and ends the run as it would have.
    if (previousBusErrorAction.sa_flags & SA_SIGINFO) {
        previousBusErrorAction.sa_sigaction(number, info, context);
    } else if (previousBusErrorAction.sa_handler != SIG_DFL && previousBusErrorAction.sa_handler != SIG_IGN) {
        previousBusErrorAction.sa_handler(number);
    } else {
        ::signal(number, SIG_DFL);
    }
}

void catchBusErrors()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previousBusErrorAction);
    });
}

} // namespace

MappedFile::MappedFile(int fd, qint64 length, bool readOnly) : length_(length)
{
    // The system maps beyond a file's end without complaint, and kills whoever looks there.
    struct stat status {};
    if (length <= 0)
        return;
    if (::fstat(fd, &status) != 0) {
        error_ = errno;
        return;
    }
    heldBytes_ = status.st_size;
    if (status.st_size < length)
        return;
    // A file with holes, such as a buffer that was only given its size, finds room for their pages only as
    // they are touched, and a file system that is full then kills whoever touches them. So that room is taken
    // first, and a file that finds none is not mapped. The bytes stay as they are. A file whose blocks are
    // all there is left alone: at a gigabyte, taking them again would cost a sixth of a second.
    if (!readOnly && qint64(status.st_blocks) * 512 < length) {
        if (const int refused = ::posix_fallocate(fd, 0, length); refused == ENOSPC || refused == EDQUOT) {
            error_ = refused;
            return;
        }
    }
    const int protection = readOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    void* start = ::mmap(nullptr, size_t(length), protection, MAP_SHARED, fd, 0);
    if (start == MAP_FAILED)
        error_ = errno;
    else
        data_ = static_cast<uchar*>(start);
}

MappedFile::~MappedFile()
{
    if (data_)
        ::munmap(data_, size_t(length_));
}

bool MappedFile::touch(const std::function<void()>& touch) const
{
    // The file is another process's, which may cut it short or leave holes in it at any moment, even
    // after it was found whole.
    catchBusErrors();
    Touching here{data_, data_ + length_, {}};
    Touching* const outer = touching;
    if (sigsetjmp(here.back, 1) != 0) {
        touching = outer;
        return false;
    }
    touching = &here;
    try {
        touch();
    } catch (...) {
        touching = outer;
        throw;
    }
    touching = outer;
    return true;
}
