#pragma once

#include <blitz/array.h>

#include <array>
#include <cstddef>
#include <memory>

namespace morphology {

/// The 5 x 5 chamfer neighbourhood. Its weights stand as 1 : sqrt 2 : sqrt 5.
struct ChamferUnboundedConnectivity5 {
    struct Step {
        int row;
        int column;
        int weight;
    };

    static constexpr int axial = 34;
    static constexpr int diagonal = 48;
    static constexpr int knight = 76;
    /// Low enough that adding a weight cannot overflow.
    static constexpr int infinite = 0x3FFFFFFF;
    /// How far the neighbourhood reads beyond a pixel.
    static constexpr int reach = 2;

    /// The neighbours that a raster scan has already visited; a backward scan negates the offsets.
    /// Comparisons are strict, so this order decides ties.
    static constexpr std::array<Step, 8> forward{{{0, -1, axial},
                                                  {-1, -2, knight},
                                                  {-1, -1, diagonal},
                                                  {-1, 0, axial},
                                                  {-1, 1, diagonal},
                                                  {-1, 2, knight},
                                                  {-2, -1, knight},
                                                  {-2, 1, knight}}};
};

using ColourField = blitz::Array<blitz::TinyVector<unsigned char, 3>, 2>;

/// One raster pass over `domain`, rows and columns ascending: a pixel takes the colour of an earlier
/// neighbour whenever the way through that neighbour shortens its distance.
///
/// Started from distance 0 on the known pixels and `infinite` elsewhere, a forward and a backward pass
/// give every pixel the colour of its nearest known pixel. `distances` must hold `infinite` for `reach`
/// pixels around the domain; `colours` need only cover the domain. Both are stored row by row.
void propagateColourForward(const blitz::RectDomain<2>& domain, blitz::Array<int, 2>& distances,
                            ColourField& colours);

/// The mirrored pass, rows and columns descending.
void propagateColourBackward(const blitz::RectDomain<2>& domain, blitz::Array<int, 2>& distances,
                             ColourField& colours);

/// The values of a membrane's mask. Any other value counts as `MembraneKnown`.
enum MembraneMask : unsigned char {
    MembraneOpen = 0,     ///< to be fitted
    MembraneKnown = 1,    ///< fixed
    MembraneExcluded = 2, ///< fixed, and left out of its neighbours' means
};

/// Relaxes the open pixels of `domain` towards the mean of their axial neighbours, in place, in `rounds`
/// over-relaxed raster sweeps. An open pixel whose neighbours are all excluded stays as it is.
/// `mask` must cover the domain grown by 1, and `colours` every pixel of that which is not excluded.
void membraneFit(ColourField colours, const blitz::Array<unsigned char, 2>& mask,
                 const blitz::RectDomain<2>& domain, int rounds);

/// membraneFit() a part at a time, for a caller that reports or stops between the parts. A sweep cannot be
/// shared out, since each pixel reads the one just written, but it can pause: the pixels are relaxed in the
/// same order, and the colours come out the same to the bit however the work is cut.
class MembraneSweeps {
public:
    /// Finds the open pixels, and relaxes none yet. `colours` must outlive the sweeps.
    MembraneSweeps(ColourField colours, const blitz::Array<unsigned char, 2>& mask,
                   const blitz::RectDomain<2>& domain, int rounds);
    ~MembraneSweeps();
    MembraneSweeps(const MembraneSweeps&) = delete;
    MembraneSweeps& operator=(const MembraneSweeps&) = delete;

    /// Relaxes at least `pixels` more, unless fewer are left, and answers the share of the whole fit done:
    /// 1 once every sweep has ended.
    float advance(long long pixels);

private:
    struct Runs;

    ColourField colours_;
    std::unique_ptr<Runs> runs_;
    int rounds_;
    int round_ = 0;
    std::size_t nextRun_ = 0;
    long long sweptPixels_ = 0; ///< Of the sweep under way.
};

} // namespace morphology
