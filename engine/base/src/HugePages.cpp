#include "utility/HugePages.h"

#include <sys/mman.h>

namespace tarvik::utility {

void adviseHugePages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) noexcept
{
#ifdef MADV_HUGEPAGE
    constexpr std::size_t hugePage = 2 << 20;
    if (std::align(hugePage, hugePage, block, bytes))
        madvise(block, bytes - bytes % hugePage, MADV_HUGEPAGE);
#endif
}

} // namespace tarvik::utility
