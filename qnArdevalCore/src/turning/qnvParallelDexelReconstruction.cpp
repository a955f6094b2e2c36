/*
 * Rebuilds the axial nails of a rotational field from the dexels parallel to the axis and from the
 * radial nails, which must be finished beforehand. CollectParallelPoints turns dexel ends into
 * profile points (x along the axis, r as radius) and files them by the cell between two radial
 * nails and by axial nail. Reconstruct_ParallelDexels then visits each cell to be rebuilt: if both
 * radial nails are inside material the cell is filled, if just one is, the crossing is computed
 * from the points nearest above and below the nail. Each slot keeps a single point, and MergePoint
 * decides which one stays.
 */
#include <qnArdevalCore/turning/qnvConvert3dToRotational.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/turning/qnvConversionRegion.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvTangentLineCorner.h>

#include <misc/qnException.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace Ardeval
{
namespace
{
using P2 = cadcam::qnTPoint2d<float>;
using P3 = cadcam::qnTPoint3d<float>;

// A fixed number, independent of the threads: the chunks are folded in index order, so the merged
// points do not depend on how the work was spread.
constexpr int kChunkCount = 30;

void Replace(std::optional<qnvCollectedPoint>& slot, const qnvCollectedPoint& p)
{
    slot = p;
}

// Decides whether p replaces the point q held in the slot of the nail at radius y. An empty slot
// takes p. Otherwise the two tangent lines are compared first, and if they do not settle it, the
// direction of the normals and the distance to y do.
void MergePoint(std::optional<qnvCollectedPoint>& slot, const qnvCollectedPoint& p, float y, bool exit)
{
    if (!slot)
    {
        slot = p;
        return;
    }
    const qnvCollectedPoint& q = *slot;
    const float pa = p.normal[0], pb = p.normal[1];
    const float qa = q.normal[0], qb = q.normal[1];
    const float dx = q.x - p.x, dr = q.r - p.r;
    const float g = pa * dx + pb * dr;
    // g is the position of q against the tangent line of p. If either point lies on the other's
    // line, the two describe the same edge and the rules further down choose.
    if (std::fabs(g) > 1e-6f && std::fabs(qa * dx + qb * dr) > 1e-6f)
    {
        // Tangent directions: the one at p is turned towards q, and the one at q is flipped along
        // with it, so positive steps lead from each point to the other side.
        float tpx = -pb, tpr = pa, tqx = qb, tqr = -qa;
        if (dx * tpx + dr * tpr < 0.0f)
        {
            tpx = -tpx;
            tpr = -tpr;
            tqx = -tqx;
            tqr = -tqr;
        }
        const float v = tpx * qa + tpr * qb;
        const float f = pa * tqx + pb * tqr;
        const float l = -dx * qa - dr * qb;
        // -l / v and -g / f are the steps from p and from q to the meeting point of the lines.
        // Parallel lines or a negative step mean that there is no corner between the points.
        if (std::fabs(v) <= 1e-6f || std::fabs(f) <= 1e-6f || -l / v < -1e-6f || -g / f < -1e-6f)
        {
            // The outer point wins. Example for an exit: p = (5, 10) and q = (4.8, 10.2), both
            // with normal (1, 0), give parallel lines, g = -0.2 and l = 0.2, so p replaces q.
            if (g < 0.0f && l >= 0.0f)
                Replace(slot, p);
            return;
        }
    }
    // p has a purely radial normal and its tangent runs along the nail, so it says little about
    // where the nail is crossed. It replaces just another such point, and then when it lies
    // farther out: larger x for an exit, smaller x for an entry.
    if (std::fabs(pa) <= 1e-6f)
    {
        if (std::fabs(qa) <= 1e-6f && (exit ? q.x < p.x : q.x > p.x))
            Replace(slot, p);
        return;
    }
    // A point with an axial part beats one without. Otherwise the smaller radial distance to y
    // wins, and a tie keeps the held point: at y = 10, r = 10.1 replaces r = 10.4.
    if (std::fabs(qa) <= 1e-6f || std::fabs(q.r - y) > std::fabs(p.r - y))
        Replace(slot, p);
}

// The index may lie outside the grid: the outermost cells use -1 and the nail count as their far
// walls.
float GridCoordinate(const ArdevalUtil::qnFieldCoordinateScaling& s, int k)
{
    return s.origin + static_cast<float>(k) * s.spacing;
}

// The refined point of one end of a parallel nail interval, from the two
// planes through the nail; false when neither search found one.
struct ParallelSearch
{
    // first holds the plane through the nail at fixed d, second the one at fixed f. SetRows must
    // have been called on both before Refine.
    qnvNormalSearchContext first;
    qnvNormalSearchContext second;
    qnvRotationalNormalResult r1, r2;

    bool Refine(const qnvSurfaceElement& element, int d, int f, bool exit, qnvCollectedPoint& point)
    {
        // The index passed to each search is the one that varies along its row: f in the plane of
        // fixed d, and d in the plane of fixed f.
        qnvConvert3dToRotational::FindRotationalNormal<qnvNormalReading::Plain>(r1, 2, element, f, first, !exit,
                                                                                exit, false, false);
        qnvConvert3dToRotational::FindRotationalNormal<qnvNormalReading::TransposedParallel>(
            r2, 2, element, d, second, !exit, exit, false, false);
        const qnvRotationalNormalResult* chosen = nullptr;
        // With two answers the one farther out along the nail is taken, and a tie goes to the
        // second. Example: 12.3 and 12.5 give 12.5 for an exit and 12.3 for an entry.
        if (r1.found && r2.found)
            chosen = (exit ? r2.nailCoordinate >= r1.nailCoordinate : r2.nailCoordinate <= r1.nailCoordinate) ? &r2
                                                                                                              : &r1;
        else if (r1.found)
            chosen = &r1;
        else if (r2.found)
            chosen = &r2;
        // The point is left as it was, so the caller must not use it after a false.
        if (chosen == nullptr)
            return false;
        point.x = chosen->nailCoordinate;
        point.r = chosen->radius;
        P2 n(exit ? 1.0f : -1.0f, 0.0f);
        // On the axis the search answers with a normal along the nail, which
        // is the axis here: the end's own side gives the profile normal.
        if (chosen->radius > 1e-6f)
        {
            n = qnvConvert3dToRotational::ProjectNormalToProfile(
                P3(chosen->normal[0], chosen->normal[1], chosen->normal[2]), chosen->radius,
                P3(chosen->point[0], chosen->point[1], chosen->point[2]), 2);
            n.Normalize();
        }
        point.normal[0] = n.x;
        point.normal[1] = n.y;
        point.side = exit ? 1 : 0;
        point.attributes = element.vertexData;
        return true;
    }
};

} // namespace

// Files the point with every axial nail whose radius is within diag of it. Example: radial origin
// 0, spacing 1, r = 2.4 and diag 1.5 give from = 1, to = 3 and last = 2, so nails 1 and 2 see the
// point above them and nail 3 sees it below.
void qnvConvert3dToRotational::DistributeCollectedPoint(qnvCollectedPointMap& map, const qnvCollectedPoint& point,
                                                        bool exit, const ArdevalUtil::qnFieldCoordinateScaling& axial,
                                                        const ArdevalUtil::qnFieldCoordinateScaling& radial,
                                                        float diag)
{
    // The cell is not clamped: a point before the first radial nail goes to cell -1, which the
    // reconstruction visits too.
    const int cell = static_cast<int>(std::floor((point.x - axial.origin) / axial.spacing));
    const int last = static_cast<int>(std::floor((point.r - radial.origin) / radial.spacing));
    const int from = std::max(0, static_cast<int>(std::ceil((point.r - diag - radial.origin) / radial.spacing)));
    const int to = std::min(radial.count - 1,
                            static_cast<int>(std::floor((point.r + diag - radial.origin) / radial.spacing)));
    for (int j = from; j <= to; ++j)
    {
        qnvCollectedPoints& slots = map[std::make_pair(cell, j)];
        const float y = static_cast<float>(j) * radial.spacing + radial.origin;
        // Up to last the nail radius does not exceed that of the point, so a point exactly on a
        // nail counts as above it.
        if (j <= last)
            MergePoint(exit ? slots.exitAbove : slots.entryAbove, point, y, exit);
        else
            MergePoint(exit ? slots.exitBelow : slots.entryBelow, point, y, exit);
    }
}

namespace
{
// Merges the points of one chunk by the same rules as during collection. The nail radius needed
// for this is recovered from the second part of the key.
void Fold(qnvCollectedPointMap& into, const qnvCollectedPointMap& from,
          const ArdevalUtil::qnFieldCoordinateScaling& radial)
{
    for (const auto& entry : from)
    {
        qnvCollectedPoints& slots = into[entry.first];
        const float y = static_cast<float>(entry.first.second) * radial.spacing + radial.origin;
        if (entry.second.exitBelow)
            MergePoint(slots.exitBelow, *entry.second.exitBelow, y, true);
        if (entry.second.entryBelow)
            MergePoint(slots.entryBelow, *entry.second.entryBelow, y, false);
        if (entry.second.exitAbove)
            MergePoint(slots.exitAbove, *entry.second.exitAbove, y, true);
        if (entry.second.entryAbove)
            MergePoint(slots.entryAbove, *entry.second.entryAbove, y, false);
    }
}

// Makes a profile point from an end of the radial nail at x. Slots 0 and 2 of the stored normal
// are its axial and radial parts. A zero normal would give no tangent line to follow, so it is
// refused.
qnvCollectedPoint OrthogonalPoint(const qnvSurfaceElement& e, float x, float baseOffset)
{
    qnvCollectedPoint p;
    p.x = x;
    p.r = e.height + baseOffset;
    p.normal[0] = e.vertexData.normal[0];
    p.normal[1] = e.vertexData.normal[2];
    if (p.normal[0] == 0.0f && p.normal[1] == 0.0f)
        throw misc::qnException(0, L"Encountered zero normal in qnvConvert3dToRotational::AppendOrthogonalPointsFor");
    p.side = 0;
    p.attributes = e.vertexData;
    return p;
}
} // namespace

// The two wrappers differ in one flag, which matters only when both points have purely radial
// normals.
void MergeExitPoint(std::optional<qnvCollectedPoint>& slot, const qnvCollectedPoint& p, float y)
{
    MergePoint(slot, p, y, true);
}

void MergeEntryPoint(std::optional<qnvCollectedPoint>& slot, const qnvCollectedPoint& p, float y)
{
    MergePoint(slot, p, y, false);
}

// Needs ranges in ascending order without overlap, because the first one ending at or after c
// settles the answer. Example: with [0, 2] and [5, 8], c = 3 reaches the second range and fails on
// its begin, while c = 5 is inside. Both bounds are inclusive.
bool IsInChangedRanges(const std::vector<RangeF>& ranges, float c)
{
    for (const RangeF& r : ranges)
    {
        if (r.end >= c)
            return r.begin <= c;
    }
    return false;
}

// The whole stock is marked by a first range that spans the finite float limits exactly; a range
// that is merely large does not count.
bool IsWholeStock(const std::vector<RangeF>& ranges)
{
    return !ranges.empty() && ranges.front().begin == -3.4028235e38f && ranges.front().end == 3.4028235e38f;
}

namespace
{
// Whether an entry or exit of the nail lies in a changed range: a nail
// without one gives no point, so its rows need not be set up.
bool HasEndInChangedRanges(const qnvSurfaceElementList& nail, float base, const std::vector<RangeF>& ranges)
{
    for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
    {
        if (IsInChangedRanges(ranges, base + nail[k].height) || IsInChangedRanges(ranges, base + nail[k + 1].height))
            return true;
    }
    return false;
}
} // namespace

// Half-open row range of chunk m; the last chunk takes the remainder. Example: 100 rows give
// chunks of 3, with rows 87 to 99 in the last. With fewer than 30 rows the size is 0, and the last
// chunk does all the work.
std::pair<int, int> CollectionChunkRange(int m, int count)
{
    const int size = count / kChunkCount;
    return {m * size, m == kChunkCount - 1 ? count : (m + 1) * size};
}

void qnvConvert3dToRotational::CollectParallelPoints(const std::vector<RangeF>& ranges, const qnvDexelFieldView& p,
                                                     const qnvDexelFieldView& a, const qnvDexelFieldView& aCross,
                                                     const qnvTDexelField1d& radialNails,
                                                     const qnvTDexelField1d& axialNails, float diag,
                                                     qnvCollectedPointMap& map, qnIProgressHandlerBase* handler)
{
    const int count1 = p.first.count, count2 = p.second.count;
    if (count1 < 1)
        return;
    // Each chunk writes to its own map, so chunks do not touch each other's slots.
    std::array<qnvCollectedPointMap, kChunkCount> chunks;
    qnvLoopProgress progress(handler, 1, kChunkCount, 0);
    const bool whole = IsWholeStock(ranges);
    RunConversionRegion(kChunkCount, [&](int m) {
        progress.Update(m);
        const auto [first, last] = CollectionChunkRange(m, count1);
        qnvCollectedPointMap& chunk = chunks[static_cast<std::size_t>(m)];
        ParallelSearch search;
        qnvCollectedPoint point;
        for (int d = first; d < last; ++d)
        {
            // Depends on d alone, so it is set once for the whole inner loop.
            search.first.SetRows(qnvConversionRow::AlongSecond(p, d), qnvConversionRow::AlongFirst(a, d),
                                 GridCoordinate(p.first, d));
            for (int f = 0; f < count2; ++f)
            {
                const qnvSurfaceElementList& nail = *p.surface->GetNail(d, f);
                if (nail.empty() || (!whole && !HasEndInChangedRanges(nail, p.baseOffset, ranges)))
                    continue;
                search.second.SetRows(qnvConversionRow::AlongFirst(p, f), qnvConversionRow::AlongSecond(aCross, f),
                                      GridCoordinate(p.second, f));
                for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
                {
                    // Side 0 is the entry and side 1 the exit.
                    for (int side = 0; side < 2; ++side)
                    {
                        const qnvSurfaceElement& e = nail[k + static_cast<std::size_t>(side)];
                        // The test uses the height stored in the dexel, whereas the cell is later
                        // chosen by the refined coordinate, which may differ.
                        if (!whole && !IsInChangedRanges(ranges, p.baseOffset + e.height))
                            continue;
                        // The names cross over: radial nails stand at positions along the axis, so
                        // their scaling is the axial grid, and the axial nails supply the radial
                        // grid.
                        if (search.Refine(e, d, f, side == 1, point))
                            DistributeCollectedPoint(chunk, point, side == 1, radialNails.scaling, axialNails.scaling, diag);
                    }
                }
            }
        }
    });
    progress.Finish();
    for (const qnvCollectedPointMap& chunk : chunks)
        Fold(map, chunk, axialNails.scaling);
}

// Adds the ends of one radial nail that lie next to radius y, the nearest above and the nearest
// below, provided they are within diag. x is the position of that nail and inside tells whether it
// has material at y. An empty nail adds nothing.
void qnvConvert3dToRotational::AppendOrthogonalPointsFor(float y, float x, bool exit, float diag, bool inside,
                                                         const qnvSurfaceElementList& nail,
                                                         const qnvTDexelField1d& radialNails, float tolR,
                                                         qnvCollectedPoints& points)
{
    const float base = radialNails.baseOffset;
    const float c = y - base;
    const auto byHeight = [](const qnvSurfaceElement& e, float h) { return e.height < h; };
    const std::size_t above =
        static_cast<std::size_t>(std::lower_bound(nail.begin(), nail.end(), c, byHeight) - nail.begin());
    if (above < nail.size())
    {
        // Ends alternate from an entry at index 0, so an odd index above y means that y is in
        // material. Example: ends at 2 and 5 with c = 3 give above = 1, hence inside. A mismatch
        // means that the nail and the caller's flag contradict each other.
        if ((above % 2 == 1) != inside)
            throw misc::qnException(0, L"Collecting ortho-points encounters unexpected normal-orientation while "
                                       L"collecting above y!");
        if (nail[above].height <= c + diag + tolR)
        {
            const qnvCollectedPoint p = OrthogonalPoint(nail[above], x, base);
            MergePoint(exit ? points.exitAbove : points.entryAbove, p, y, exit);
        }
    }
    if (above > 0)
    {
        const std::size_t below = above - 1;
        // The same parity counted from the upper end: with below = 0 of 2 elements one remains
        // after it, which is odd, hence inside.
        if (((nail.size() - below - 1) % 2 == 1) != inside)
            throw misc::qnException(0, L"Collecting ortho-points encounters unexpected normal-orientation while "
                                       L"collecting below y!");
        if (nail[below].height >= c - diag - tolR)
        {
            const qnvCollectedPoint p = OrthogonalPoint(nail[below], x, base);
            MergePoint(exit ? points.exitBelow : points.entryBelow, p, y, exit);
        }
    }
}

// Finds the point at radius y on the segment from p1 to p2, where h is the share of p2. Example: r
// = 9.8 and 10.3 with y = 10 give h = 0.4, so x = 5 and 6 yield 5.4, and the attributes come from
// p1 because h is below one half.
qnvCollectedPoint qnvConvert3dToRotational::InterpolateParallelPoints(const qnvCollectedPoint& p1,
                                                                      const qnvCollectedPoint& p2, float y,
                                                                      bool entry, float tol)
{
    const float d1 = std::fabs(p1.r - y), d2 = std::fabs(p2.r - y);
    float h = 0.0f;
    // Both points lie on the nail and radius cannot separate them, so the outer one is taken:
    // larger x for an exit, smaller x for an entry.
    if (d1 <= tol && d2 <= tol)
        h = (p2.x > p1.x) != entry ? 1.0f : 0.0f;
    else if (d1 <= tol)
        h = 0.0f;
    else if (d2 <= tol)
        h = 1.0f;
    else if ((p2.r - y) * (p1.r - y) < 0.0f)
        h = (y - p1.r) / (p2.r - p1.r);
    else
        throw misc::qnException(
            0, L"p1 and p2 do not intersect with y in qnvConvert3dToRotational::InterpolateParallelPoints");
    qnvCollectedPoint out;
    out.x = p1.x + (p2.x - p1.x) * h;
    out.r = y;
    out.normal[0] = (1.0f - h) * p1.normal[0] + h * p2.normal[0];
    out.normal[1] = (1.0f - h) * p1.normal[1] + h * p2.normal[1];
    out.side = p1.side;
    out.attributes = h < 0.5f ? p1.attributes : p2.attributes;
    return out;
}

// Adds the part of the cell that holds material: from xm to the crossing for an exit, from the
// crossing to xm1 for an entry.
void qnvConvert3dToRotational::UnifyCollectedCrossing(float xc, const float (&normal)[2],
                                                      const qnvVertexData& attributes, float xm, float xm1, bool exit,
                                                      qnvSurfaceElementList& nail, const qnvTDexelField1d& axialNails)
{
    qnvVertexData crossing = attributes;
    // Axial nails store the normal the other way round from radial ones: the radial part in slot 0
    // and the axial part in slot 2.
    crossing.normal[0] = normal[1];
    crossing.normal[1] = 0.0f;
    crossing.normal[2] = normal[0];
    const float u = axialNails.baseOffset;
    float lower = (exit ? xm : xc) - u;
    float upper = (exit ? xc : xm1) - u;
    // The crossing can fall on or beyond the cell wall. The end on the wall stays put and the
    // other is moved a millionth past it: for an exit with lower = 50, upper becomes 50.00005. The
    // negated comparison also catches a NaN.
    if (!(lower < upper))
    {
        if (exit)
            upper = lower + std::fabs(lower) * 1e-6f;
        else
            lower = upper - std::fabs(upper) * 1e-6f;
    }
    const qnvIntervalContext context;
    if (exit)
        nail.AddInterval(lower, upper, MakeConversionEnd(-1.0f, 0), crossing, context);
    else
        nail.AddInterval(lower, upper, crossing, MakeConversionEnd(1.0f, 0), context);
}

// Computes where the profile crosses the nail within one cell, using the points nearest below and
// above. Without any point nothing is added to the nail.
void qnvConvert3dToRotational::Match_Interpolate_Unify_CollectedPoints(float y, float xm, float xm1, float diag,
                                                                       bool exit, const qnvCollectedPoints& points,
                                                                       qnvSurfaceElementList& nail,
                                                                       const qnvTDexelField1d& axialNails, float tolR)
{
    const std::optional<qnvCollectedPoint>& below = exit ? points.exitBelow : points.entryBelow;
    const std::optional<qnvCollectedPoint>& above = exit ? points.exitAbove : points.entryAbove;
    if (below && above)
    {
        const qnvCollectedPoint& pb = *below;
        const qnvCollectedPoint& pa = *above;
        P2 meeting(0.0f, 0.0f);
        bool hasPoint = false, isIntersection = false;
        ComputeLineIntersection2d(P2(pb.x, pb.r), P2(pb.normal[0], pb.normal[1]), pb.attributes, P2(pa.x, pa.r),
                                  P2(pa.normal[0], pa.normal[1]), pa.attributes, meeting, hasPoint, isIntersection,
                                  1.0f, 1.41421f * std::max(xm1 - xm, 2.0f * diag));
        qnvCollectedPoint crossing;
        if (hasPoint)
        {
            qnvCollectedPoint corner;
            corner.x = meeting.x;
            corner.r = meeting.y;
            corner.side = pb.side;
            // The profile bends at the corner, so y is interpolated on its own side of it.
            // Example: below (6, 9), above (5, 11), corner (6, 10) and y = 10.5 give 5.5 on the
            // upper piece, while a straight line between the two points would cut the corner at
            // 5.25.
            const qnvCollectedPoint& from = y + 1e-6f >= corner.r ? pa : pb;
            corner.normal[0] = from.normal[0];
            corner.normal[1] = from.normal[1];
            corner.attributes = from.attributes;
            crossing = InterpolateParallelPoints(from, corner, y, !exit, tolR);
        }
        else
            crossing = InterpolateParallelPoints(pb, pa, y, !exit, tolR);
        // The crossing goes in without being limited to the cell; UnifyCollectedCrossing handles
        // one that leaves no width.
        UnifyCollectedCrossing(crossing.x, crossing.normal, crossing.attributes, xm, xm1, exit, nail, axialNails);
        return;
    }
    const std::optional<qnvCollectedPoint>& only = below ? below : above;
    if (!only)
        return;
    const qnvCollectedPoint& p = *only;
    if (std::fabs(p.normal[0]) > 1e-6f)
    {
        // With a single point its tangent line is followed to y. Example: (5, 9.5) with normal
        // (0.8, 0.6) and y = 10 gives 5 - 0.5 * 0.75 = 4.625. The clamp keeps the crossing in the
        // cell, since a flat tangent can carry it far away.
        const float x = std::min(std::max(p.x + (p.r - y) * p.normal[1] / p.normal[0], xm), xm1);
        UnifyCollectedCrossing(x, p.normal, p.attributes, xm, xm1, exit, nail, axialNails);
        return;
    }
    // The tangent runs parallel to the nail and never reaches y, so the cell gets no interval.
    QNV_DEBUG_LINE(L"zero normal.x in Match_Interpolate_Unify_CollectedPoints!");
}

// Collects first, clears second and rebuilds last. map and debugPoints are emptied at the start,
// so nothing from an earlier call survives in them.
void qnvConvert3dToRotational::Reconstruct_ParallelDexels(const std::vector<RangeF>& ranges,
                                                          qnvCollectedPointMap& map, const qnvDexelFieldView& p,
                                                          const qnvDexelFieldView& a,
                                                          const qnvDexelFieldView& aCross,
                                                          qnvRotationalField& field, int refineFactor,
                                                          std::vector<qnvCollectedPoint>& debugPoints,
                                                          qnIProgressHandlerBase* handler)
{
    qnvTDexelField1d& radialNails = *field.radialNails;
    qnvTDexelField1d& axialNails = *field.axialNails;
    const int ca = radialNails.GetCount();
    // The same index selects a radial nail and a row in both dexel fields, so the three counts
    // must agree.
    if (a.first.count != ca || aCross.second.count != ca)
        throw misc::qnException(0, L"Ortho-Dexelfield and rotational-field have different numbers of X-nails in "
                                   L"Reconstruct_ParallelDexels!");
    map.clear();
    debugPoints.clear();
    // Diagonal of a square with the coarser of the two spacings, used as the reach within which a
    // point can influence a nail: spacing 0.5 gives 0.707.
    const float diag = std::sqrt(2.0f) * std::max(p.first.spacing, p.second.spacing);
    CollectParallelPoints(ranges, p, a, aCross, radialNails, axialNails, diag, map, handler);
    if (qnvEngineDebug::GetInstance()->m_RotationalConversionView.value)
    {
        std::vector<std::pair<int, int>> keys;
        for (const auto& entry : map)
            keys.push_back(entry.first);
        // Sorted by cell and nail, so the order of the debug points does not depend on the map.
        std::sort(keys.begin(), keys.end());
        for (const auto& key : keys)
        {
            const qnvCollectedPoints& slots = map[key];
            for (const std::optional<qnvCollectedPoint>* slot :
                 {&slots.exitAbove, &slots.entryAbove, &slots.exitBelow, &slots.entryBelow})
            {
                if (*slot)
                    debugPoints.push_back(**slot);
            }
        }
    }

    const ArdevalUtil::qnFieldCoordinateScaling& sx = radialNails.scaling;
    const ArdevalUtil::qnFieldCoordinateScaling& sr = axialNails.scaling;
    const int cr = axialNails.GetCount();
    // Relative to the largest grid coordinate: 200 gives a tolerance of 0.002.
    const float tolR = 1e-5f * std::max({std::fabs(sx.origin), std::fabs(sx.origin + static_cast<float>(ca) * sx.spacing),
                                         std::fabs(sr.origin), std::fabs(sr.origin + static_cast<float>(cr) * sr.spacing)});
    qnvLoopProgress progress(handler, 10, cr, 0);
    const bool whole = IsWholeStock(ranges);
    const float up = axialNails.baseOffset, uo = radialNails.baseOffset;
    // The cells to rebuild (an end in a changed range) and to clear first
    // (both ends in one), the same for every nail.
    std::vector<int> rebuilt, cleared;
    // Cell m lies between radial nails m and m + 1, so the loop starts at -1 and the two outermost
    // cells have a nail on one side only. Example: nails at 0, 1, 2, 3 and the range [0.5, 2.5]
    // rebuild cells 0, 1 and 2 but clear only cell 1; in 0 and 2 material is added to what is
    // there.
    for (int m = -1; m < ca; ++m)
    {
        const bool left = whole || IsInChangedRanges(ranges, GridCoordinate(sx, m));
        const bool right = whole || IsInChangedRanges(ranges, GridCoordinate(sx, m + 1));
        if (left || right)
            rebuilt.push_back(m);
        if (!whole && left && right)
            cleared.push_back(m);
    }
    for (int g = 0; g < cr; ++g)
    {
        qnvSurfaceElementList& nail = axialNails.GetNail(g);
        if (whole)
        {
            nail.clear();
            continue;
        }
        // Must be finished before the rebuild adds intervals, or it would cut away new material.
        for (int m : cleared)
            nail.SubtractRange(GridCoordinate(sx, m) - up, GridCoordinate(sx, m + 1) - up);
    }

    RunConversionRegion(cr, [&](int g) {
        progress.Update(g);
        const float y = GridCoordinate(sr, g);
        qnvSurfaceElementList& nail = axialNails.GetNail(g);
        // Nails this close to the axis borrow the points collected for nail refineFactor + 1.
        const bool nearAxis = refineFactor >= 2 && g <= refineFactor;
        const qnvIntervalContext context;
        for (int m : rebuilt)
        {
            const float xm = GridCoordinate(sx, m), xm1 = GridCoordinate(sx, m + 1);
            // A missing nail beyond either end of the grid counts as outside material.
            const qnvSurfaceElementList* left = m >= 0 ? &radialNails.GetNail(m) : nullptr;
            const qnvSurfaceElementList* right = m + 1 < ca ? &radialNails.GetNail(m + 1) : nullptr;
            const bool inL = left != nullptr && left->IsInsideMaterial(y - uo);
            const bool inR = right != nullptr && right->IsInsideMaterial(y - uo);
            // Both walls are in material, so the cell is filled and its collected points are
            // ignored.
            if (inL && inR)
            {
                nail.AddInterval(xm - up, xm1 - up, MakeConversionEnd(-1.0f, 0), MakeConversionEnd(1.0f, 0), context);
                continue;
            }
            if (!inL && !inR)
                continue;
            // Material on the left wall alone means that it ends within this cell; on the right
            // wall alone, that it begins here.
            const bool exit = inL;
            qnvCollectedPoints points;
            // find inserts nothing, so the map stays unchanged while the nails are being built.
            // The slots are copied because several nails near the axis read the same entry and
            // each shifts it by its own amount.
            const auto found = map.find(std::make_pair(m, nearAxis ? refineFactor + 1 : g));
            if (found != map.end())
                points = found->second;
            if (nearAxis)
            {
                // Keeps the distance between points and nail as it was at the borrowed nail.
                // Example: refineFactor 3, g = 1 and spacing 0.1 lower the points of nail 4 by
                // 0.3.
                const float down = static_cast<float>(refineFactor + 1 - g) * sr.spacing;
                for (std::optional<qnvCollectedPoint>* slot :
                     {&points.exitBelow, &points.entryBelow, &points.exitAbove, &points.entryAbove})
                {
                    if (*slot)
                        (*slot)->r -= down;
                }
            }
            // Added after the shift, because these points come from the radial nails at their true
            // radii. They pass through MergePoint and may replace a collected point.
            if (left != nullptr)
                AppendOrthogonalPointsFor(y, xm, exit, diag, inL, *left, radialNails, tolR, points);
            if (right != nullptr)
                AppendOrthogonalPointsFor(y, xm1, exit, diag, inR, *right, radialNails, tolR, points);
            Match_Interpolate_Unify_CollectedPoints(y, xm, xm1, diag, exit, points, nail, axialNails, tolR);
        }
    });
    progress.Finish();
    // The whole table is marked, even if just a few cells were rebuilt.
    if (axialNails.groupTable != nullptr)
        axialNails.groupTable->MarkAllChanged();
}
} // namespace Ardeval
