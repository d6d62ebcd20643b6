#include "host/MappedFile.h"

#include <sys/mman.h>
#include <sys/stat.h>

MappedFile::MappedFile(int fd, qint64 length, bool readOnly) : length_(length)
{
    // The system maps beyond a file's end without complaint, and kills whoever looks there.
    struct stat status {};
    if (length <= 0 || ::fstat(fd, &status) != 0 || status.st_size < length)
        return;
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
