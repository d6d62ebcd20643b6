/*
 * Measures how much memory a task needs, by capping the address space and by reading the resident
 * memory and its peak from /proc. A process first enters a room or restarts its peak, keeps the
 * answer, and later passes it to peakAddedSince. The search for the least room leaves running each
 * try to its caller.
 */
#include "support/Room.h"

#include "support/Process.h"

#include <malloc.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

/// The resident memory of the process now ("VmRSS:"), or at its peak since the peak was last reset
/// ("VmHWM:").
double residentMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The field must begin the line. std::stod skips the blanks and stops at the unit, so
        // "VmRSS:   20480 kB" gives 20.
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::strlen(field))) / 1024;
    }
    throw std::runtime_error(std::string("/proc/self/status: no ") + field);
}

} // namespace

double enterRoom(int processors, double allowance)
{
    limitProcessors(processors);
    ::mallopt(M_ARENA_MAX, 1);
    std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak of the resident memory
    const double resident = residentMegabytes("VmRSS:");
    const rlimit cap{rlim_t((megabytesMapped() + allowance) * 1024 * 1024), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &cap) != 0)
        throw std::runtime_error("Cannot cap the address space");
    return resident;
}

// Trims first, because the peak restarts from what is resident at that moment.
double restartResidentPeak()
{
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return residentMegabytes("VmRSS:");
}

double peakAddedSince(double resident)
{
    return residentMegabytes("VmHWM:") - resident;
}

// Halves the interval between a room that failed, or 0, and one that worked. With 8 at most and 5
// needed, it tries 8, 4, 6 and 5. This assumes that a larger room never fails where a smaller one
// works.
std::pair<double, double> leastRoom(double most, const RoomTry& tryIn, const char* tooFew)
{
    double tooLittle = 0;
    double enough = most;
    auto atEnough = tryIn(enough);
    if (!atEnough.first)
        throw std::runtime_error(tooFew);
    while (enough - tooLittle > 1) {
        const double middle = std::floor((tooLittle + enough) / 2);
        const auto figures = tryIn(middle);
        if (figures.first) {
            enough = middle;
            // Kept together with `enough`, so that the peak answered belongs to the room answered.
            atEnough = figures;
        } else {
            tooLittle = middle;
        }
    }
    return {enough, atEnough.second};
}

} // namespace bench
