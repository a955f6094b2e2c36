#pragma once
// Where a nail of one of the rotational field's two 1-D fields crosses a nail
// of the other, both must agree on whether the crossing point lies in
// material. The healing pass finds the crossings near every surface point and
// moves the nearer of the two nails' surface points across the crossing when
// it lies within tolerance. Single-threaded.
#include <qnArdevalGeom/RangeI.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <utility>

namespace Ardeval
{
class qnvTDexelField1d;
class qnvSurfaceElementList;

// The elements of a nail around a height: `below` the last element at or
// below it (-1: none), `above` the one after it (the nail's size: none). The
// height lies in material when the element below exists and is an entry
// (even index).
struct qnvNailCursor
{
    qnvSurfaceElementList* nail = nullptr;
    std::int64_t below = -1;
    std::int64_t above = 0;

    static qnvNailCursor At(qnvSurfaceElementList& nail, float height);
    bool HasBelow() const { return below >= 0; }
    bool HasAbove() const;
    bool IsInMaterial() const { return below >= 0 && below % 2 == 0; }
};

// The tolerance of a surface point of a cut (first) and of the initial stock
// (second, move stamp below 4).
struct qnvCrossingHealParameters
{
    float cutTolerance = 0.0f;
    float initialTolerance = 0.0f;
    bool healSafe = true;
};

// The healing's counters: steps tried and heals made, since the last reset.
struct qnvCrossingHealCounts
{
    std::int32_t steps = 0;
    std::int32_t heals = 0;
};
qnvCrossingHealCounts& CrossingHealCounts();

// The distance from x to the nearer of the cursor's two elements; 3e38
// without a cursor or element.
float DistanceToNearestCursorPoint(const qnvNailCursor* cursor, float x);
// Moves the nearer element just across x (by max(|x| 1e-6, FLT_MIN)) when it
// lies within its tolerance, pushing the elements beyond it along so the
// nail stays sorted; false without cursor or when too far.
bool SnapNearestCursorPoint(const qnvNailCursor* cursor, float x, const qnvCrossingHealParameters& tolerances);
// When the two nails disagree at their crossing (A at a, B at b), the one
// whose surface passes closer is corrected, on a tie B; whether it healed.
// A surface point lying exactly on the crossing agrees with either answer.
bool HealCrossingStep(const qnvNailCursor* a, float atA, const qnvNailCursor* b, float atB,
                      const qnvCrossingHealParameters& tolerances);

// One field's nails in the range (clamped to the field) against the other's.
void HealCrossingsOfField(RangeI range, qnvTDexelField1d& x, qnvTDexelField1d& y,
                          const qnvCrossingHealParameters& parameters);
// Both ways, with the tolerance 0.9 x the smaller spacing of the two.
void HealRotationalCrossings(const std::pair<RangeI, RangeI>& ranges, qnvTDexelField1d& a, qnvTDexelField1d& b);

// The nails of the two fields whose coordinates lie in the box {U of A, V of
// B}, clamped to [0, count].
std::pair<RangeI, RangeI> GetDexelField1dIndexRanges(const ArdevalUtil::qnFieldCoordinateScaling& a,
                                                     const ArdevalUtil::qnFieldCoordinateScaling& b,
                                                     const cadcam::qn2dBoundingBox<float>& box);
// The smallest box holding both; the empty box leaves the other as it is.
cadcam::qn2dBoundingBox<float> Unite2dBoxes(const cadcam::qn2dBoundingBox<float>& a,
                                            const cadcam::qn2dBoundingBox<float>& b);
} // namespace Ardeval
