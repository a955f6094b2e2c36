/*
 * Walks the whole grid of a three-direction stock and collects the nodes its surfaces disagree
 * about. The three scalings are read first, then one nail per direction votes at each node, and a
 * node is kept when the votes add up to 1 or 2.
 */
#include "Oracles/NailCrossingOracle.h"

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

namespace oracle
{
std::set<GridPoint> DisagreeingNodes(const Ardeval::qnvExtFieldWorkpiece& stock)
{
    ArdevalUtil::qnFieldCoordinateScaling axes[3];
    stock.GetFieldScaling(axes[0], axes[1], axes[2]);
    std::set<GridPoint> out;
    GridPoint p{};
    for (p[0] = 0; p[0] < axes[0].count; ++p[0])
        for (p[1] = 0; p[1] < axes[1].count; ++p[1])
            for (p[2] = 0; p[2] < axes[2].count; ++p[2])
            {
                int insideCount = 0;
                for (int d = 0; d < 3; ++d)
                {
                    const Ardeval::qnvListSurface& s = stock.GetSurface(d);
                    const Ardeval::qnvSurfaceElementList* nail = s.GetNail(p[(d + 1) % 3], p[(d + 2) % 3]);
                    const double node = double(axes[d].origin) + double(p[d]) * double(axes[d].spacing);
                    int below = 0;
                    // An absent nail leaves the count at 0 and so votes empty. An element exactly
                    // at the node is not below it.
                    if (nail != nullptr)
                        for (const auto& e : *nail)
                            below += double(e.height) + double(s.GetBaseOffset()) < node;
                    // An odd count means material: 3 elements below are entry, exit, entry.
                    insideCount += below % 2;
                }
                if (insideCount != 0 && insideCount != 3)
                    out.insert(p);
            }
    return out;
}
} // namespace oracle
