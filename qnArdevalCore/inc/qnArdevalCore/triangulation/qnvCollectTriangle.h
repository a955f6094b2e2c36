#pragma once
// The per-sub-volume worker of the three-direction stock's surface
// extraction. This form holds what the cell refinement tests read of it:
// the sub-volume's first cell and the field's nail counts, whether the
// sub-volume reaches the field's last cell layer, the cached edge vertices
// of the sub-volume (grids of nails along z, x, y as the stock caches them)
// and the tolerances of the tests; the stock gives the precision.
#include <qnArdevalCore/stock/qnCachedSubvolume.h>

#include <cstdint>
#include <memory>

namespace Ardeval
{
class qnvExtFieldWorkpiece;

class qnvCollectTriangle
{
public:
    // Not owned.
    qnvExtFieldWorkpiece* workpiece = nullptr;
    // First cell of the sub-volume in x, y, z.
    std::uint64_t start[3] = {0u, 0u, 0u};
    // Nails of the field in x, y, z.
    std::uint64_t fieldCount[3] = {0u, 0u, 0u};
    bool atFarBorder = false;
    std::shared_ptr<qnCachedSubvolume> cachedElements;
    float smallTolerance = 0.0f;
    float largeTolerance = 0.0f;
    float relativeTolerance = 0.05f;
    float maxError = 0.0f;
    bool overwriteDecimationSettings = false;
    float decimationTolerance = 0.0f;
    float renderTolerance = 0.0f;
    float featureWeight = 0.1f;
};
} // namespace Ardeval
