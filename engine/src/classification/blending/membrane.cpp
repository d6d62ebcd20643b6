#include "classification/blending/membrane.h"

#include "classification/blending/marks.h"
#include "morphology/domains.h"

namespace classification {

using namespace morphology;

ColourField fitMembraneColours(const ByteArray& status, const ColourArray<std::uint8_t>& colours,
                               std::uint8_t wanted, float amount)
{
    using Chamfer = ChamferUnboundedConnectivity5;
    const Rect domain = domainOf(status);
    const Rect grown = expand(domain, Chamfer::reach);

    ByteArray mask = createFilledArray<std::uint8_t>(grown, MembraneExcluded);
    IntArray distances = createFilledArray<int>(grown, Chamfer::infinite);
    ColourField field = createArray<ColourField::T_numtype, 2>(domain);
    for (int row = domain.lbound(0); row <= domain.ubound(0); ++row) {
        const std::uint8_t* statuses = rowPointer(status, row);
        const Colour8* source = rowPointer(colours, row);
        std::uint8_t* kinds = rowPointer(mask, row);
        int* distance = rowPointer(distances, row);
        ColourField::T_numtype* target = rowPointer(field, row);
        for (int column = domain.lbound(1); column <= domain.ubound(1); ++column) {
            for (int channel = 0; channel < 3; ++channel)
                target[column][channel] = source[column][channel];
            if (statuses[column] & wanted) {
                kinds[column] = MembraneKnown;
                distance[column] = 0;
            } else if (isPending(statuses[column])) {
                kinds[column] = MembraneOpen;
            }
        }
    }

    propagateColourForward(domain, distances, field);
    propagateColourBackward(domain, distances, field);
    membraneFit(field, mask, domain, int(99 * clampFraction(amount)) + 1);
    return field;
}

} // namespace classification
