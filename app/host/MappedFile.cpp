#include "host/MappedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

MappedFile::MappedFile(int fd, qint64 length, bool readOnly) : length_(length)
{
    // The system maps beyond a file's end without complaint, and kills whoever looks there.
    struct stat status {};
    if (length <= 0 || ::fstat(fd, &status) != 0 || status.st_size < length)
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
    if (start != MAP_FAILED)
        data_ = static_cast<uchar*>(start);
}

MappedFile::~MappedFile()
{
    if (data_)
        ::munmap(data_, size_t(length_));
}
