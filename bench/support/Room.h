#pragma once

#include <functional>
#include <utility>

namespace bench {

/// Rooms from `from` to `to` megabytes by `step`, where the least room alone does not tell: whether each
/// try ends well there.
struct RoomScan {
    double from = 0;
    double to = 0;
    double step = 0;
};

/// For a process that is tried in a room of its own: confines it to `processors`, has every thread allocate
/// from one arena, as the application does under a cap, resets the peak of its resident memory, and caps its
/// address space at `allowance` megabytes beyond what it holds. Answers its resident memory as it enters.
double enterRoom(int processors, double allowance);

/// Gives back to the system what the process has freed, and resets the peak of its resident memory to what
/// it holds then, which it answers.
double restartResidentPeak();

/// The resident memory that the process has added since `enterRoom` or `restartResidentPeak` answered
/// `resident`, at its peak.
double peakAddedSince(double resident);

/// The outcome of a try in a room: whether it ended well, and the resident memory that it added at its peak.
using RoomTry = std::function<std::pair<bool, double>(double megabytes)>;

/// The least room, to within a megabyte, in which `tryIn` ends well, and its peak there. Throws where even
/// `most` megabytes are too few, saying `tooFew`.
std::pair<double, double> leastRoom(double most, const RoomTry& tryIn, const char* tooFew);

} // namespace bench
