#pragma once

#include "classification/BinMap.h"
#include "watershed/Watershed.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace classification {

/// Floods one level of the colour pyramid. A flood leaves a bin at half its count, so a bin joins a class only
/// along a chain of bins that all hold at least twice as much as itself.
///
/// Looking bins up is the slow part, and does not depend on the flood's order. So it is done beforehand, by all
/// workers, and the flood itself runs over a compact graph whose elements are the bins in candidate order.
class ColourFlood {
public:
    using Element = watershed::Element;

    /// Orders the bins. Until run() ends, their labels hold their places in that order.
    ColourFlood(BinMap& bins, watershed::Labels& labels);

    /// Finds the neighbours that each bin can flood.
    void link();

    /// After link(): gives every bin its class.
    void run();

    // The terrain.
    watershed::Candidates candidates() const;
    int score(Element bin) const { return bin < sources_.size() ? saturate<int>(sources_[bin].count) : 1; }
    bool isLabelled(Element bin) const { return states_[bin].label != watershed::unlabelled; }
    void seed(Element bin) { states_[bin] = {labels_.issue(), never}; }
    void extend(Element from, Element to) { states_[to] = {states_[from].label, never}; }
    void meet(Element, Element) {}

    template <typename Visit>
    void forEachStep(Element from, int level, Visit visit)
    {
        if (from >= sources_.size())
            return;
        const int stepLevel = score(from) / 2, reach = std::min(level, stepLevel);
        const Links& links = links_[from / binsPerTask];
        const std::size_t index = from % binsPerTask;
        for (std::uint32_t i = links.starts[index]; i < links.starts[index + 1]; ++i) {
            const Element to = links.targets[i];
            if (reach >= states_[to].usefulLevel) {
                states_[to].usefulLevel = reach;
                visit(to, stepLevel);
            }
        }
    }

private:
    static constexpr std::size_t binsPerTask = 4096;
    static constexpr int never = std::numeric_limits<int>::max();

    struct State {
        int label = watershed::unlabelled;
        /// A lower step would come too late: the bin seeds first, or a step that is already queued gets it.
        int usefulLevel = 1;
    };

    /// The neighbours of `binsPerTask` consecutive bins.
    struct Links {
        std::vector<std::uint32_t> starts{0};
        std::vector<Element> targets;
    };

    /// A bin of more than one pixel: no other floods anything.
    struct Source {
        BinMap::Key key;
        std::uint32_t count;
        BinMap::Slot slot;
    };

    void appendLinks(Links& links, const Source& source) const;

    BinMap& bins_;
    watershed::Labels& labels_;
    LargeVector<Source> sources_; ///< The first elements.
    std::vector<Links> links_;
    LargeVector<State> states_;
};

} // namespace classification
