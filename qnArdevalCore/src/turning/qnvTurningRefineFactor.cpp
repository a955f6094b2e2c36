/*
 * Builds the radial grid of a turning field from the two stock grids that lie across the turning
 * axis. The grids are first reduced to their nearest and farthest distance from the axis, then a
 * refine factor is settled, and last the range is snapped outwards to lines of the coarser grid
 * and subdivided. The factor goes back to the caller through the reference argument.
 */
#include <qnArdevalCore/turning/qnvTurningRefineFactor.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

std::int32_t GetRefineFactorIfNotSet(std::int32_t requested, float rangeStart, float rangeLength,
                                     const Scaling& grid)
{
    const int setting = qnvEngineDebug::GetInstance()->m_refineFactorParallelNails.value;
    // A setting of 0 or more overrules the request, and 0 from either source means that the factor
    // is chosen below.
    const std::int32_t f = setting >= 0 ? setting : requested;
    if (f < 0)
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::GetRefineFactorIfNotSet",
                                                          L"Turning refine factor must be set to a value >= 0"));
    if (f > 0)
        return f;
    const Scaling g = MakeRefinedScaling(rangeStart, rangeLength, grid, 1);
    const float n = std::floor(g.length / g.spacing + 1e-6f) + 1.0f;
    // The factor stays within 1 to 5: 700 unrefined nails give 2.86, so 2; 300 give 6, held at 5;
    // 2500 give 0 and end up as 1.
    const float chosen = std::trunc(2000.0f / n);
    if (!(chosen >= 1.0f))
        return 1;
    return chosen >= 5.0f ? 5 : static_cast<std::int32_t>(chosen);
}

Scaling MakeRefinedScaling(float rangeStart, float rangeLength, const Scaling& grid, std::int32_t factor)
{
    const double s = grid.spacing, o = grid.origin;
    const double lo = std::floor((double(rangeStart) - o) / s);
    const double hi = std::ceil((double(rangeStart) + double(rangeLength) - o) / s);
    const float first = static_cast<float>(lo * s + o);
    const float last = static_cast<float>(hi * s + o);
    const float step = grid.spacing / static_cast<float>(factor);
    const std::int32_t count = qnvWorkpiece::NailCount(last - first, step);
    return Scaling(count, step, static_cast<float>(count - 1) * step, first);
}

namespace
{
struct Ends
{
    float nearest = 0.0f;
    float farthest = 0.0f;
    bool spansAxis = false;
};

Ends EndsOf(const Scaling& grid)
{
    const float e0 = grid.origin;
    const float e1 = static_cast<float>(grid.count) * grid.spacing + grid.origin;
    // A grid that merely touches 0 does not count as spanning, but its nearest distance is 0, so
    // the smallest radius comes out the same.
    return {std::min(std::fabs(e0), std::fabs(e1)), std::max(std::fabs(e0), std::fabs(e1)), e0 * e1 < 0.0f};
}
} // namespace

qnvRadialRange GetRadialRange(const std::pair<Scaling, Scaling>& grids)
{
    const Ends a = EndsOf(grids.first), b = EndsOf(grids.second);
    qnvRadialRange range;
    range.rMax = std::sqrt(a.farthest * a.farthest + b.farthest * b.farthest);
    // Where one grid spans the axis, the closest point lies straight across on the other: -3 to 5
    // against 4 to 8 gives 4, not the corner distance 5.
    if (a.spansAxis && b.spansAxis)
        range.rMin = 0.0f;
    else if (a.spansAxis)
        range.rMin = b.nearest;
    else if (b.spansAxis)
        range.rMin = a.nearest;
    else
        range.rMin = std::sqrt(a.nearest * a.nearest + b.nearest * b.nearest);
    range.base = grids.first.spacing > grids.second.spacing ? grids.first : grids.second;
    return range;
}

Scaling MakeRadialScaling(const std::pair<Scaling, Scaling>& grids, std::int32_t& factor)
{
    const qnvRadialRange range = GetRadialRange(grids);
    factor = GetRefineFactorIfNotSet(factor, range.rMin, range.rMax - range.rMin, range.base);
    return MakeRefinedScaling(range.rMin, range.rMax - range.rMin, range.base, factor);
}

float GetMaxScalingLength(const Scaling& x, const Scaling& y, const Scaling& z)
{
    return std::max({x.length, y.length, z.length});
}

float GetMaxAbsCoordinate(const Scaling& x, const Scaling& y, const Scaling& z)
{
    float m = 0.0f;
    for (const Scaling* s : {&x, &y, &z})
        m = std::max({m, std::fabs(s->origin), std::fabs(s->origin + s->length)});
    return m;
}
} // namespace Ardeval
