/*
 * Repairs disagreements between two crossing sets of nails that describe the same section. Where
 * one nail says material and its crossing partner says void, the surface point nearest to the
 * crossing is pushed just past it, provided it lies within a tolerance, so that both give the same
 * answer. The driver visits the crossings on either side of each surface point, first for one
 * field against the other and then with the roles swapped, so the second pass works on heights
 * already moved by the first. Nails must be sorted by height, and snapping keeps them so.
 */
#include <qnArdevalCore/turning/qnvRotationalCrossingHeal.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <climits>

namespace Ardeval
{
namespace
{
// Distance reported for a missing surface point, so that an existing one wins the comparison.
constexpr float kFar = 3e38f;

float DistanceTo(const qnvSurfaceElementList& nail, std::int64_t k, float x)
{
    if (k < 0 || k >= static_cast<std::int64_t>(nail.size()))
        return kFar;
    return std::fabs(nail[static_cast<std::size_t>(k)].height - x);
}

float ToleranceOf(const qnvSurfaceElement& element, const qnvCrossingHealParameters& t)
{
    return element.vertexData.stamp < 4 ? t.initialTolerance : t.cutTolerance;
}

// floor in double, clamped to the int range.
std::int32_t FloorToInt(double v)
{
    const double f = std::floor(v);
    // The negated comparison also catches NaN, which ends up as INT_MIN.
    if (!(f > static_cast<double>(INT_MIN)))
        return INT_MIN;
    if (!(f < static_cast<double>(INT_MAX)))
        return INT_MAX;
    return static_cast<std::int32_t>(f);
}

RangeI IndexRange(const ArdevalUtil::qnFieldCoordinateScaling& s, float lo, float hi)
{
    const std::int32_t begin =
        std::max<std::int32_t>(0, FloorToInt(static_cast<double>(lo - s.origin) / static_cast<double>(s.spacing)));
    const std::int32_t last = FloorToInt(static_cast<double>(hi - s.origin) / static_cast<double>(s.spacing));
    // INT_MAX is handled apart because last + 1 would overflow. With origin 0, spacing 0.5 and ten
    // nails, 1.2 to 2.6 gives begin 2 and end 6, so the nail just below the lower bound is
    // included.
    const std::int32_t end = last == INT_MAX ? s.count : std::min<std::int32_t>(s.count, last + 1);
    return RangeI(begin, end);
}
} // namespace

qnvNailCursor qnvNailCursor::At(qnvSurfaceElementList& nail, float height)
{
    qnvNailCursor cursor;
    cursor.nail = &nail;
    // A point exactly at the height counts as below: for heights 0 and 5 and a query at 5, below
    // is 1 and above is 2, one past the end. The cursor refers to the caller's list, which must
    // outlive it.
    const auto after = std::upper_bound(nail.begin(), nail.end(), height,
                                        [](float h, const qnvSurfaceElement& e) { return h < e.height; });
    cursor.above = after - nail.begin();
    cursor.below = cursor.above - 1;
    return cursor;
}

bool qnvNailCursor::HasAbove() const
{
    return nail != nullptr && above < static_cast<std::int64_t>(nail->size());
}

qnvCrossingHealCounts& CrossingHealCounts()
{
    static qnvCrossingHealCounts counts;
    return counts;
}

float DistanceToNearestCursorPoint(const qnvNailCursor* cursor, float x)
{
    if (cursor == nullptr || cursor->nail == nullptr)
        return kFar;
    return std::min(DistanceTo(*cursor->nail, cursor->below, x), DistanceTo(*cursor->nail, cursor->above, x));
}

bool SnapNearestCursorPoint(const qnvNailCursor* cursor, float x, const qnvCrossingHealParameters& tolerances)
{
    if (cursor == nullptr || cursor->nail == nullptr)
        return false;
    qnvSurfaceElementList& nail = *cursor->nail;
    // A relative step stays above float resolution at any usual size, and FLT_MIN keeps it nonzero
    // at x = 0.
    const float e = std::max(std::fabs(x) * 1e-6f, FLT_MIN);
    const float dBelow = DistanceTo(nail, cursor->below, x), dAbove = DistanceTo(nail, cursor->above, x);
    if (dBelow < dAbove)
    {
        const std::size_t k = static_cast<std::size_t>(cursor->below);
        if (!(dBelow <= ToleranceOf(nail[k], tolerances)))
            return false;
        // Lifting the lower point past x flips the nail's state there: at x = 100, a point at 99.7
        // moves to 100.0001. Points it overtakes are raised to the same height, which keeps the
        // list sorted.
        const float h = x + e;
        nail[k].height = h;
        for (std::size_t n = k + 1; n < nail.size() && nail[n].height < h; ++n)
            nail[n].height = h;
        return true;
    }
    // Ties land here too, including an empty nail where both distances are kFar, so the upper
    // point has to be checked for existence.
    if (!cursor->HasAbove())
        return false;
    const std::size_t k = static_cast<std::size_t>(cursor->above);
    if (!(dAbove <= ToleranceOf(nail[k], tolerances)))
        return false;
    // Mirror case: the upper point drops just below x, and lower points that would now stand above
    // it are pulled down with it.
    const float h = x - e;
    nail[k].height = h;
    for (std::size_t n = k; n-- > 0 && nail[n].height > h;)
        nail[n].height = h;
    return true;
}

bool HealCrossingStep(const qnvNailCursor* a, float atA, const qnvNailCursor* b, float atB,
                      const qnvCrossingHealParameters& tolerances)
{
    // A null cursor stands for a crossing outside the field and counts as void. Its distance is
    // kFar, so the other nail is the one to be snapped.
    const bool inA = a != nullptr && a->IsInMaterial(), inB = b != nullptr && b->IsInMaterial();
    if (inA == inB)
        return false;
    const float dA = DistanceToNearestCursorPoint(a, atA), dB = DistanceToNearestCursorPoint(b, atB);
    // A surface point exactly on the crossing bounds material and void alike,
    // so either answer of the other nail agrees with it; snapping it would
    // move a correct end (a full nail's end on the last crossing nail).
    if (dA == 0.0f || dB == 0.0f)
        return false;
    if (dB <= dA)
        return SnapNearestCursorPoint(b, atB, tolerances);
    return SnapNearestCursorPoint(a, atA, tolerances);
}

void HealCrossingsOfField(RangeI range, qnvTDexelField1d& x, qnvTDexelField1d& y,
                          const qnvCrossingHealParameters& parameters)
{
    range.begin = std::max<std::int32_t>(range.begin, 0);
    range.end = std::min<std::int32_t>(range.end, x.GetCount());
    qnvCrossingHealCounts& counts = CrossingHealCounts();
    for (std::int32_t i = range.begin; i < range.end; ++i)
    {
        const float a = ArdevalUtil::qnFieldCoordinateScaling::GetSignedOffset(i, x.scaling, y.baseOffset);
        qnvSurfaceElementList& nail = x.GetNail(i);
        // Healing moves heights, so every element is read anew.
        for (std::size_t k = 0; k < nail.size(); ++k)
        {
            // The height is turned into a position on the other field's grid: 2.3 with zero
            // offsets and spacing 0.5 gives 4.6, so crossing nails 4 and 5 are checked.
            const std::int32_t f = FloorToInt(static_cast<double>(nail[k].height + x.baseOffset - y.scaling.origin) /
                                              static_cast<double>(y.scaling.spacing));
            for (std::int64_t j = f; j <= static_cast<std::int64_t>(f) + 1; ++j)
            {
                const bool inY = j >= 0 && j < y.GetCount();
                qnvNailCursor cursorY;
                if (inY)
                    cursorY = qnvNailCursor::At(y.GetNail(j), a);
                const float b = ArdevalUtil::qnFieldCoordinateScaling::GetSignedOffset(
                    static_cast<std::int32_t>(j), y.scaling, x.baseOffset);
                // Looked up again for each j, since the step before may have moved heights on this
                // nail.
                const qnvNailCursor cursorX = qnvNailCursor::At(nail, b);
                ++counts.steps;
                if (HealCrossingStep(inY ? &cursorY : nullptr, a, &cursorX, b, parameters))
                {
                    // The step does not report which of the two nails it moved, hence both are
                    // marked.
                    ++counts.heals;
                    // The free-stretch caches of both nails are stale now.
                    x.groupTable->MarkNailChanged(i);
                    if (inY)
                        y.groupTable->MarkNailChanged(j);
                }
            }
        }
    }
}

void HealRotationalCrossings(const std::pair<RangeI, RangeI>& ranges, qnvTDexelField1d& a, qnvTDexelField1d& b)
{
    // Staying below the finer spacing limits a snap to less than one cell: spacings 0.5 and 0.2
    // give 0.18.
    const float t = 0.9f * std::min(a.scaling.spacing, b.scaling.spacing);
    qnvCrossingHealParameters parameters;
    parameters.cutTolerance = t;
    parameters.initialTolerance = t;
    parameters.healSafe = qnvEngineDebug::GetInstance()->m_HealSafe.value;
    HealCrossingsOfField(ranges.first, a, b, parameters);
    HealCrossingsOfField(ranges.second, b, a, parameters);
}

std::pair<RangeI, RangeI> GetDexelField1dIndexRanges(const ArdevalUtil::qnFieldCoordinateScaling& a,
                                                     const ArdevalUtil::qnFieldCoordinateScaling& b,
                                                     const cadcam::qn2dBoundingBox<float>& box)
{
    // The pair has the order HealRotationalCrossings expects: the range for its first field, then
    // the one for its second.
    return {IndexRange(a, box.min.x, box.max.x), IndexRange(b, box.min.y, box.max.y)};
}

cadcam::qn2dBoundingBox<float> Unite2dBoxes(const cadcam::qn2dBoundingBox<float>& a,
                                            const cadcam::qn2dBoundingBox<float>& b)
{
    cadcam::qn2dBoundingBox<float> u;
    u.min.Set(std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y));
    u.max.Set(std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y));
    return u;
}
void qnvRotationalField::HealIfEnabled()
{
    if (!qnvEngineDebug::GetInstance()->m_HealTurning.value)
        return;
    // One nail beyond each end: the healing clamps the ranges to the fields.
    HealRotationalCrossings({RangeI(-1, radialNails->GetCount() + 1), RangeI(-1, axialNails->GetCount() + 1)},
                            *radialNails, *axialNails);
}
} // namespace Ardeval
