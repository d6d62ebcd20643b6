#include "classification/BinMap.h"

namespace classification {

void BinMap::grow()
{
    std::vector<Number> larger(2 * slots_.size(), absent);
    slots_.swap(larger);
    ++slotBits_;
    for (Number number = 0; number < bins_.size(); ++number)
        slots_[slotOf(bins_[number].key)] = number;
}

} // namespace classification
