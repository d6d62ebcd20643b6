#include "classification/editing/SideFlood.h"

#include "classification/editing/ToDosInWaves.h"
#include "classification/editing/runs.h"
#include "morphology/domains.h"
#include "watershed/Watershed.h"

namespace classification::auto_blue {
namespace {

using watershed::Element;

constexpr std::uint8_t floodedFlag = 0x80;

Side sideOf(std::uint8_t entry)
{
    return Side(entry & ~floodedFlag);
}

/// The valley levels as a flood sees them. An element is an offset into both arrays, which have one shape.
class SideTerrain {
public:
    SideTerrain(const ByteArray& levels, ByteArray& sides, int bias)
        : levels_(levels.data()), sides_(sides.data()), count_(sides.size()), down_(sides.stride(0)),
          bias_(bias)
    {}

    watershed::Candidates candidates() const { return watershed::candidatesByByteScore(*this, count_); }
    int score(Element pixel) const { return levels_[pixel]; }
    bool isLabelled(Element pixel) const { return sides_[pixel] != Unclaimed; }
    void seed(Element pixel) { sides_[pixel] = Neutral; }
    void extend(Element from, Element to) { sides_[to] = sides_[from] | floodedFlag; }

    /// Contacts are read off the finished map, which spares the flood every step that cannot change a label.
    void meet(Element, Element) {}

    template <typename Visit>
    void forEachStep(Element from, int level, Visit visit) const
    {
        for (const Element to : {from - down_, from + down_, from - 1, from + 1}) {
            if (!isLabelled(to) && score(to) <= level)
                visit(to, score(to) + bias_);
        }
    }

private:
    const std::uint8_t* levels_;
    std::uint8_t* sides_;
    std::size_t count_;
    Element down_;
    int bias_;
};

/// Calls `visit(pixel, neighbour)` for each pixel of `area` whose entry passes `isOwn` and each of its four
/// neighbours whose entry passes `isOther`. No entry passes both.
template <typename IsOwn, typename IsOther, typename Visit>
void forEachBorder(const ByteArray& sides, const Rect& area, IsOwn isOwn, IsOther isOther, Visit visit)
{
    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        const std::uint8_t* line = rowPointer(sides, row);
        forEachRunWhere(line, area.lbound(1), area.ubound(1), isOwn, [&](int first, int last) {
            if (isOther(line[first - 1]))
                visit(Index(row, first), Index(row, first - 1));
            if (isOther(line[last + 1]))
                visit(Index(row, last), Index(row, last + 1));
            for (const int other : {row - 1, row + 1}) {
                forEachRunWhere(rowPointer(sides, other), first, last, isOther, [&](int from, int to) {
                    for (int column = from; column <= to; ++column)
                        visit(Index(row, column), Index(other, column));
                });
            }
        });
    }
}

} // namespace

SideFlood::SideFlood(const EdgeArray& edges, const Rect& area)
    : area_(area), levels_(createFilledArray<std::uint8_t>(morphology::expand(area, 1), 0)),
      sides_(createFilledArray<std::uint8_t>(morphology::expand(area, 1), Unclaimed))
{
    padd(sides_, area, Barrier);
    const int left = area.lbound(1), right = area.ubound(1);
    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        const EdgePixel* pixels = rowPointer(edges, row);
        std::uint8_t* levels = rowPointer(levels_, row);
        for (int column = left; column <= right; ++column)
            levels[column] = pixels[column][ValleyLevel];
    }
}

void SideFlood::claim(int row, int first, int last, Side side)
{
    fillRun(rowPointer(sides_, row), first, last, side);
    claimedSides_ |= 1u << side;
}

void SideFlood::flood(int bias, Progress progress)
{
    SideTerrain terrain(levels_, sides_, bias);
    watershed::Watershed<SideTerrain, ToDosInWaves> watershed(terrain);

    // The order of the seeds decides ties, so they go in by rows.
    const auto isSeed = [](std::uint8_t side) { return side != Unclaimed && side != Barrier; };
    RowSpans shore(area_);
    forEachBorder(
        sides_, area_, isSeed, [](std::uint8_t side) { return side == Unclaimed; },
        [&](const Index& seed, const Index&) { shore.add(seed[0], seed[1], seed[1]); });
    shore.forEach([&](int row, int first, int last) {
        for (int column = first; column <= last; ++column)
            watershed.pushNeighbours(Element(&sides_(row, column) - sides_.data()));
    });

    watershed.flood(progress);
}

std::vector<Contact> SideFlood::contactsOf(Side side) const
{
    std::vector<Contact> contacts;
    forEachBorder(
        sides_, area_, [=](std::uint8_t entry) { return sideOf(entry) == side; },
        [=](std::uint8_t entry) { return sideOf(entry) != side; },
        [&](const Index& from, const Index& to) {
            contacts.push_back({from, to, sideOf(sides_(to))});
        });
    return contacts;
}

RowSpans SideFlood::enclosedPixels(Side side, const std::vector<Contact>& contacts) const
{
    const std::uint8_t added = side | floodedFlag;
    ByteArray remaining = copyOf(sides_, domainOf(sides_));
    const std::ptrdiff_t down = remaining.stride(0);

    // What is connected to a contact lies open.
    std::vector<std::uint8_t*> pending;
    const auto discard = [&](std::uint8_t* pixel) {
        if (*pixel == added) {
            *pixel = Neutral;
            pending.push_back(pixel);
        }
    };
    for (const Contact& contact : contacts)
        discard(&remaining(contact.from));
    while (!pending.empty()) {
        std::uint8_t* pixel = pending.back();
        pending.pop_back();
        for (std::uint8_t* neighbour : {pixel - down, pixel + down, pixel - 1, pixel + 1})
            discard(neighbour);
    }

    return RowSpans::where(remaining, area_, [=](std::uint8_t entry) { return entry == added; });
}

} // namespace classification::auto_blue
