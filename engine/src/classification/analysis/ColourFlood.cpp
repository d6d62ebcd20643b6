#include "classification/analysis/ColourFlood.h"

#include "utility/Threads.h"

#include <algorithm>
#include <numeric>
#include <tuple>

namespace classification {

ColourFlood::ColourFlood(BinMap& bins, watershed::Labels& labels)
    : bins_(bins), labels_(labels), states_(bins.size())
{
    // By falling count, then by rising key. The many bins of a single pixel stay unsorted: as they flood
    // nothing, their order decides no more than the numbers of their classes.
    auto singlesStart = static_cast<int>(bins.size());
    sources_.reserve(bins.size());
    for (BinMap::Slot slot = 0; slot < bins.slotCount(); ++slot) {
        BinMap::Bin& bin = bins[slot];
        singlesStart -= bin.count == 1;
        bin.label = singlesStart;
        if (bin.count > 1)
            sources_.push_back({bin.key, bin.count, slot});
    }
    std::ranges::sort(sources_, [](const Source& a, const Source& b) {
        return std::tie(b.count, a.key) < std::tie(a.count, b.key);
    });
    for (int place = 0; place < singlesStart; ++place) {
        bins[sources_[place].slot].label = place;
        states_[place].usefulLevel = score(place);
    }
}

void ColourFlood::link()
{
    links_.resize((sources_.size() + binsPerTask - 1) / binsPerTask);
    threads::parallelFor(static_cast<int>(links_.size()), [this](int task) {
        Links links;
        const std::size_t first = task * binsPerTask, end = std::min(first + binsPerTask, sources_.size());
        for (std::size_t bin = first; bin < end; ++bin)
            appendLinks(links, sources_[bin]);
        links_[task] = std::move(links);
    });
}

void ColourFlood::appendLinks(Links& links, const Source& source) const
{
    // One step down and one up in each channel. Past 0 or 255 the bin stands in itself, and is too full.
    Vec<BinMap::Key, 2 * featureChannels> neighbours;
    for (int channel = 0; channel < featureChannels; ++channel) {
        const int shift = 8 * (featureChannels - 1 - channel);
        const auto byte = static_cast<std::uint8_t>(source.key >> shift);
        neighbours[2 * channel] = source.key - (BinMap::Key{byte > 0} << shift);
        neighbours[2 * channel + 1] = source.key + (BinMap::Key{byte < 255} << shift);
    }
    for (const BinMap::Key key : neighbours)
        bins_.prefetch(key);
    for (const BinMap::Key key : neighbours) {
        const BinMap::Bin& bin = bins_[bins_.find(key)];
        if (bin.count != 0 && bin.count <= source.count / 2)
            links.targets.push_back(static_cast<Element>(bin.label));
    }
    links.starts.push_back(static_cast<std::uint32_t>(links.targets.size()));
}

watershed::Candidates ColourFlood::candidates() const
{
    watershed::Candidates order(states_.size());
    std::iota(order.begin(), order.end(), 0);
    return order;
}

void ColourFlood::run()
{
    watershed::Watershed<ColourFlood, watershed::ToDosByPriority>(*this).flood();
    for (BinMap::Slot slot = 0; slot < bins_.slotCount(); ++slot) {
        BinMap::Bin& bin = bins_[slot];
        bin.label = bin.count == 0 ? watershed::unlabelled : states_[bin.label].label;
    }
}

} // namespace classification
