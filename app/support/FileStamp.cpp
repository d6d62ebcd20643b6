/*
 * Takes a file's stamp from a single `stat` call, which follows links, so the target is what gets
 * stamped.
 */
#include "support/FileStamp.h"

#include "support/SystemNames.h"

#include <sys/stat.h>

std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat status {};
    if (::stat(systemName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // One number per time: 2 s and 5 ns become 2'000'000'005.
    const auto nanoseconds = [](const timespec& time) {
        return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return FileStamp{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                     nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}
