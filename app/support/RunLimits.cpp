/*
 * Checks, before the window starts, whether the process has enough descriptors and stack.
 * Descriptors are tried out by really opening them, the stack is judged by its soft limit alone,
 * and a shortage is answered as a message.
 */
#include "support/RunLimits.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

bool descriptorsCanOpen(int count)
{
    std::vector<int> opened;
    // Reserved before anything is opened, so no later `push_back` can throw and leave descriptors
    // open.
    opened.reserve(size_t(count));
    bool refused = false;
    while (int(opened.size()) < count) {
        const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) {
            // `errno` is read here, before the closing below can change it.
            refused = errno == EMFILE;
            break;
        }
        opened.push_back(descriptor);
    }
    for (const int descriptor : opened)
        ::close(descriptor);
    return !refused;
}

QString whyTooFewDescriptors()
{
    if (descriptorsCanOpen(descriptorsForTheWindow))
        return {};
    rlimit limit{};
    const QString most = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                             ? QString(" (at most %1 may be open)").arg(limit.rlim_cur)
                             : QString();
    return QString("Too many open files%1: the window needs room for %2 more than are open at its start")
        .arg(most)
        .arg(descriptorsForTheWindow);
}

QString whyTooSmallAStack()
{
    rlimit limit{};
    // An unreadable or unlimited limit passes; 65536 bytes is refused as 64 KiB against 128 KiB.
    if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= rlim_t(stackBytesForTheWindow))
        return {};
    return QString("The stack may grow to no more than %1 KiB: the window needs at least %2 KiB")
        .arg(limit.rlim_cur / 1024)
        .arg(stackBytesForTheWindow / 1024);
}
