#pragma once
// Creates the comparer that fits the stock model: the three-direction
// comparer for the three-direction stock, the 3-axis field comparer for the
// 3-axis stock. Both keep the address of the target map, which must outlive
// the comparer.
#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>

#include <cstdint>
#include <map>

namespace Ardeval
{
class qnvWorkpieceComparerFactory
{
public:
    // A new comparer owned by the caller; null for a stock of another kind.
    // An empty map throws misc::qnException "Ardeval::qnvWorkpieceComparerFactory::CreateComparer: No Target
    // specified for comparer". The flag reaches only the 3-axis comparer.
    static qnvWorkpieceComparer* CreateComparer(const qnvWorkpiece& stock,
                                                const std::map<std::int32_t, qnvTargetSurface>& targets,
                                                bool tryToCloseBorders);
    // Whether the comparer is the one CreateComparer makes for the stock.
    static bool IsRightComparerForStockType(const qnvWorkpieceComparer& comparer, const qnvWorkpiece& stock);
};
} // namespace Ardeval
