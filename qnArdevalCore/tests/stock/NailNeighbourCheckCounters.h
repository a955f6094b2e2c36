#pragma once
// The nine counters of a nail-neighbour check in their declared order, so a
// test compares all of them at once.
#include <qnArdevalCore/stock/qnvNailNeighboursConsistencyCheck.h>

#include <array>
#include <cstdint>

namespace nailneighbourcheck
{
inline std::array<std::int32_t, 9> Counters(const Ardeval::NailNeighbourCheckResults& r)
{
    return {r.m_numLinksToNowhere,
            r.m_numLinksToSelf,
            r.m_numMultipleLinks,
            r.m_numLinksWithoutReturn,
            r.m_numInconsistentLinksAtSubvolumeBoundaries,
            r.m_numLinksToNowhereAtSubvolumeBoundaries,
            r.m_numLinksToSelfAtSubvolumeBoundaries,
            r.m_numMultipleLinksAtSubvolumeBoundaries,
            r.m_numLinksWithoutReturnAtSubvolumeBoundaries};
}
} // namespace nailneighbourcheck
