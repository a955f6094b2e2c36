#pragma once
// The radial grid of a rotational field may be finer than the stock's: the
// turning refine factor divides the stock's spacing. The factor is chosen
// here, grids over a range are cut out of an existing grid on its own grid
// lines, and the radial grid of a field follows from the stock's two grids
// across the turning axis.
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <cstdint>
#include <utility>

namespace Ardeval
{
// The setting "refineFactorParallelNails" replaces the request when it is
// >= 0. A factor > 0 is kept; 0 is chosen from the number n of grid lines
// over the range: trunc(2000 / n), at least 1, at most 5. A negative factor
// throws misc::qnException "Ardeval::GetRefineFactorIfNotSet: Turning
// refine factor must be set to a value >= 0".
std::int32_t GetRefineFactorIfNotSet(std::int32_t requested, float rangeStart, float rangeLength,
                                     const ArdevalUtil::qnFieldCoordinateScaling& grid);

// The grid from the grid line at or below start to the one at or above
// start + length, at the grid's spacing divided by factor. Too many nails
// throw the stock's "Impossible to create: " message.
ArdevalUtil::qnFieldCoordinateScaling MakeRefinedScaling(float rangeStart, float rangeLength,
                                                         const ArdevalUtil::qnFieldCoordinateScaling& grid,
                                                         std::int32_t factor);

// The radius range [rMin, rMax] the cross-section rectangle of the two grids
// spans about the axis (rMin 0 when it contains the axis), and the coarser
// of the two grids (the second on equal spacings).
struct qnvRadialRange
{
    float rMin = 0.0f;
    float rMax = 0.0f;
    ArdevalUtil::qnFieldCoordinateScaling base;
};
qnvRadialRange GetRadialRange(const std::pair<ArdevalUtil::qnFieldCoordinateScaling,
                                              ArdevalUtil::qnFieldCoordinateScaling>& grids);

// The radial grid of a rotational field across the two grids; the factor
// used (after GetRefineFactorIfNotSet) is written back.
ArdevalUtil::qnFieldCoordinateScaling MakeRadialScaling(
    const std::pair<ArdevalUtil::qnFieldCoordinateScaling, ArdevalUtil::qnFieldCoordinateScaling>& grids,
    std::int32_t& factor);

float GetMaxScalingLength(const ArdevalUtil::qnFieldCoordinateScaling& x,
                          const ArdevalUtil::qnFieldCoordinateScaling& y,
                          const ArdevalUtil::qnFieldCoordinateScaling& z);
// The largest of |origin| and |origin + length| over the three grids.
float GetMaxAbsCoordinate(const ArdevalUtil::qnFieldCoordinateScaling& x,
                          const ArdevalUtil::qnFieldCoordinateScaling& y,
                          const ArdevalUtil::qnFieldCoordinateScaling& z);
} // namespace Ardeval
