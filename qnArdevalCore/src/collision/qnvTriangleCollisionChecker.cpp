/*
 * Decides whether a triangle touches or comes too close to stock that is stored as nails along the
 * three axes. For each direction the triangle is turned so that the nails run along z, and then
 * one of two kinds of test runs: a projection that compares the triangle's plane with the nails
 * under it, or an exact distance between material intervals and the triangle. Index ranges, boxes
 * and nail blocks narrow the candidates before the costly distance calls. Hits go to the shared
 * query, whose wish for further contacts decides in the projection scan whether to continue after
 * a hit.
 */
#include <qnArdevalCore/chunks/qnvCollisionChunkScopes.h>
#include <qnArdevalCore/collision/qnvRotationalTriangleRoad.h>
#include <qnArdevalCore/collision/qnvRotationalTriangleTests.h>
#include <qnArdevalCore/collision/qnvTriangleCollisionChecker.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvGridIndex.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvTurningPrismSubtraction.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <cadcam/qnWildMagicAdapters.h>
#include <misc/qnException.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Ardeval
{
namespace
{
using Point = qnvTriangleCollisionChecker::Point;
using Triangle = qnvTriangleCollisionChecker::Triangle;
using Parameters = qnvTriangleCollisionChecker::Parameters;
using Box = qnvTriangleCollisionChecker::Box;

// The ceiling and floor of a grid quotient, saturated to the int range.
int CeilIndex(float value)
{
    // The negated comparison sends NaN to INT_MIN as well. Casting NaN or a value outside the int
    // range would be undefined, so the limits are tested before the cast.
    const float c = std::ceil(value);
    return !(c > -2.0e9f) ? INT_MIN : (!(c < 2.0e9f) ? INT_MAX : int(c));
}
int FloorIndex(float value)
{
    const float f = std::floor(value);
    return !(f > -2.0e9f) ? INT_MIN : (!(f < 2.0e9f) ? INT_MAX : int(f));
}

// Cyclic turn of the coordinates that puts axis d on z: for d = 0 a corner (x, y, z) becomes (y,
// z, x). The index ranges that go with the triangle have to be picked in the same order, (d + 1) %
// 3 and then (d + 2) % 3.
Triangle ToNailFrame(const Triangle& t, int d)
{
    Triangle n;
    for (int k = 0; k < 3; ++k)
        n.p[k] = Point(t.p[k][std::size_t((d + 1) % 3)], t.p[k][std::size_t((d + 2) % 3)], t.p[k][std::size_t(d)]);
    return n;
}

// The first element of the nail's interval that reaches lo: the entry of
// the interval holding lo, or the first entry above it.
std::size_t FirstIntervalFrom(const qnvSurfaceElementList& nail, float lo)
{
    // For heights 2, 5, 8, 9 a lo of 4 finds the exit at index 1 and steps back to 0, while a lo
    // of 6 gives 2. Above all elements the result is the list's size, so callers check e + 1
    // before reading.
    const auto below = [](const qnvSurfaceElement& e, float h) { return e.height < h; };
    std::size_t e = std::size_t(std::lower_bound(nail.begin(), nail.end(), lo, below) - nail.begin());
    return e % 2 == 1 ? e - 1 : e;
}

// A triangle side in the (a, b) plane, held as pointers to corners that must outlive it.
struct Edge
{
    const Point* from;
    const Point* to;

    // Gives b on the side's line at position a. The side must have an extent along a, which Run
    // ensures by skipping segments of 1e-6 or less.
    float BAt(float a) const
    {
        return from->y + (a - from->x) / (to->x - from->x) * (to->y - from->y);
    }
};

// The projection test of one direction, its state shared by the column scans.
class ProjectionTest
{
public:
    ProjectionTest(const Triangle& t, const qnvListSurface& surface, const RangeI (&ranges)[2], float safety,
                   qnvCollisionQuery& query)
        : m_surface(surface), m_rangeI(ranges[0]), m_rangeJ(ranges[1]), m_safety(safety), m_query(query),
          m_ox(surface.GetScalingU().origin), m_dx(surface.GetScalingU().spacing),
          m_ni(surface.GetScalingU().count), m_oy(surface.GetScalingV().origin),
          m_dy(surface.GetScalingV().spacing), m_nj(surface.GetScalingV().count), m_hb(surface.GetBaseOffset())
    {
        m_s[0] = t.p[0];
        m_s[1] = t.p[1];
        m_s[2] = t.p[2];
        // Sorting by a splits the triangle at its middle corner into two segments, each bounded by
        // the long side and one short side.
        std::stable_sort(m_s, m_s + 3, [](const Point& a, const Point& b) { return a.x < b.x; });
        // The normal is taken from the unsorted corners. Its sign does not matter, because Nail
        // only uses ratios of its components.
        const Point e1 = t.p[1] - t.p[0];
        const Point e2 = t.p[2] - t.p[0];
        m_n = Point(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    }

    // Scans the grid columns under the triangle and returns whether one of their nails is hit.
    // With `extend`, nails just outside the outline but within the safety distance are tested too.
    bool Run(bool extend)
    {
        // A triangle with almost no area has no usable plane and counts as no hit.
        const float length2 = m_n.x * m_n.x + m_n.y * m_n.y + m_n.z * m_n.z;
        if (length2 < 1e-10f)
            return false;
        m_n *= 1.0f / std::sqrt(length2);
        // The nails run in the triangle's plane: the other directions see it.
        if (std::fabs(m_n.z) <= 1e-5f)
            return false;
        // The test above also rules out a division by zero: if all three corners had the same a,
        // the normal's z would be 0.
        const float t = (m_s[1].x - m_s[0].x) / (m_s[2].x - m_s[0].x);
        // Tells whether the middle corner lies above the long side at the same a. For (0, 0), (1,
        // 3), (4, 4) t is 0.25 and the long side is at 1, so the corner at 3 is above and the
        // short sides form the upper bound.
        const bool middleAbove = m_s[1].y > (1.0f - t) * m_s[0].y + t * m_s[2].y;
        const Edge longEdge{&m_s[0], &m_s[2]};
        const Edge shortEdges[2] = {{&m_s[0], &m_s[1]}, {&m_s[1], &m_s[2]}};
        const bool shortSegment[2] = {m_s[1].x - m_s[0].x <= 1e-6f, m_s[2].x - m_s[1].x <= 1e-6f};
        bool found = false;
        for (int segment = 0; segment < 2; ++segment)
        {
            if (shortSegment[segment])
                continue;
            const Edge lower = middleAbove ? longEdge : shortEdges[segment];
            const Edge upper = middleAbove ? shortEdges[segment] : longEdge;
            const float as = m_s[segment].x;
            const float ae = m_s[segment + 1].x;
            // Columns are half-open, from the first one at or after `as` up to but not including
            // the first at or after `ae`. With origin 0 and spacing 1, a segment from 0.5 to 3
            // gets columns 1 and 2; column 3 belongs to the next segment and is not scanned twice.
            const int ceilBegin = CeilIndex((as - m_ox) / m_dx);
            const int ceilEnd = CeilIndex((ae - m_ox) / m_dx);
            const int ibegin = std::max({ceilBegin, 0, m_rangeI.begin});
            const int iend = std::min({ceilEnd, m_ni, m_rangeI.end});
            // True when the region's range did not cut this end. A cut end is not the triangle's
            // outline, so it must not be extended.
            const bool startsUnclipped = ibegin <= std::max(ceilBegin, 0);
            const bool endsUnclipped = iend >= std::min(ceilEnd, m_ni);
            for (int i = ibegin; i < iend; ++i)
                if (Column(i, m_ox + float(i) * m_dx, lower, upper, extend) && Done(found))
                    return true;
            // The outline starts at the first segment that is not skipped, so the second one takes
            // over this end when the first is too short.
            const bool first = segment == 0 || shortSegment[0];
            // The two ceilings differ only if a column lies within the safety distance before the
            // segment. With as = 2.1, spacing 1 and safety 0.2 they are 3 and 2, so column 2 is
            // tested. Its own position is off the triangle, so the plane height is read at column
            // 3 instead.
            if (extend && startsUnclipped && first && ibegin > 0 &&
                ibegin != CeilIndex((as - m_safety - m_ox) / m_dx) && ibegin - 1 < m_ni &&
                m_ox + float(ibegin) * m_dx <= m_s[1].x)
                if (Column(ibegin - 1, m_ox + float(ibegin) * m_dx, lower, upper, true) && Done(found))
                    return true;
            // The same at the far end: the column after the last one is tested with the plane
            // height of the last column inside, provided that one lies beyond the middle corner.
            const bool last = segment == 1 || shortSegment[1];
            if (extend && endsUnclipped && last && iend < m_ni - 1 &&
                iend != CeilIndex((ae + m_safety - m_ox) / m_dx) && iend > 0 &&
                m_ox + float(iend - 1) * m_dx >= m_s[1].x)
                if (Column(iend, m_ox + float(iend - 1) * m_dx, lower, upper, true) && Done(found))
                    return true;
        }
        return found;
    }

private:
    // Called only after a hit. It records the hit and returns true when the scan may stop because
    // the query is satisfied.
    bool Done(bool& found) const
    {
        found = true;
        return !m_query.NeedsFurtherNailpoints();
    }

    // `i` names the nails to test and `a` the position at which the triangle is evaluated; the two
    // differ for the extra columns beyond the outline.
    bool Column(int i, float a, const Edge& lower, const Edge& upper, bool extend)
    {
        const float bA = lower.BAt(a);
        const float bB = upper.BAt(a);
        const int ceilBegin = CeilIndex((bA - m_oy) / m_dy);
        const int ceilEnd = CeilIndex((bB - m_oy) / m_dy);
        const int jbegin = std::max({ceilBegin, 0, m_rangeJ.begin});
        const int jend = std::min({ceilEnd, m_nj, m_rangeJ.end});
        const bool startsUnclipped = jbegin <= std::max(ceilBegin, 0);
        const bool endsUnclipped = jend >= std::min(ceilEnd, m_nj);
        bool found = false;
        // Extension along b follows the same scheme as the columns in Run: the row before the
        // first is tested if it is within the safety distance, using the height at the first row,
        // which must still lie below the upper side.
        if (extend && startsUnclipped && jbegin > 0 && jbegin != CeilIndex((bA - m_safety - m_oy) / m_dy) &&
            jbegin - 1 < m_nj && bB >= m_oy + float(jbegin) * m_dy)
            if (Nail(i, jbegin - 1, a, m_oy + float(jbegin) * m_dy) && Done(found))
                return true;
        for (int j = jbegin; j < jend; ++j)
            if (Nail(i, j, a, m_oy + float(j) * m_dy) && Done(found))
                return true;
        // The row after the last borrows the height of the last row, which must still lie above
        // the lower side.
        if (extend && endsUnclipped && jend < m_nj - 1 && jend != CeilIndex((bB + m_safety - m_oy) / m_dy) &&
            jend > 0 && bA <= m_oy + float(jend - 1) * m_dy)
            if (Nail(i, jend, a, m_oy + float(jend - 1) * m_dy) && Done(found))
                return true;
        return found;
    }

    // Whether the plane band at (a, b) meets material on nail (i, j).
    bool Nail(int i, int j, float a, float b)
    {
        const qnvSurfaceElementList* nail = m_surface.GetNail(i, j);
        if (nail == nullptr || nail->empty())
            return false;
        // Solves the plane equation through the first sorted corner for the height at (a, b). Run
        // has already excluded a normal whose z is close to 0.
        const float c = m_s[0].z - ((b - m_s[0].y) * m_n.y + (a - m_s[0].x) * m_n.x) / m_n.z;
        const float lo = c - m_hb - m_safety;
        const float hi = c - m_hb + m_safety;
        const auto below = [](const qnvSurfaceElement& e, float h) { return e.height < h; };
        const auto first = std::lower_bound(nail->begin(), nail->end(), lo, below);
        // The number of elements below lo; an odd number means that an interval was entered and
        // not yet left.
        const std::size_t atOrAbove = std::size_t(first - nail->begin());
        bool touches = false;
        if (atOrAbove % 2 == 1 && first->height > lo)
            touches = true; // lo strictly inside an interval
        // With a safety distance of 0 the band is a single height, and only a height strictly
        // inside an interval counts as a hit.
        if (!touches && lo < hi)
        {
            auto above = first;
            if (above != nail->end() && above->height == lo)
            {
                touches = atOrAbove % 2 == 0; // an entry exactly at lo
                // Elements at lo are passed over when the first of them is an exit, since material
                // that merely ends at lo does not touch. For heights 0, 2, 2, 4 and a band from 2
                // to 4, both 2s are skipped here, and the exit at 4 then makes the hit.
                while (above != nail->end() && above->height == lo)
                    ++above;
            }
            if (!touches && above != nail->end() && above->height < hi)
                touches = true; // an element strictly inside the band
            if (!touches)
            {
                // An exit exactly at hi.
                const auto atHi = std::lower_bound(above, nail->end(), hi, below);
                for (auto e = atHi; e != nail->end() && e->height == hi && !touches; ++e)
                    touches = (e - nail->begin()) % 2 == 1;
            }
        }
        if (!touches)
            return false;
        // The hit is returned either way; the clipped copy is made only if the query will take it.
        if (m_query.NeedsFurtherNailpoints())
        {
            nail->CopyClipped(lo, hi, m_clipped);
            const float interval[2] = {lo, hi};
            // The points carry the position on the triangle, not that of a borrowed neighbour
            // nail, and have the height offset added back.
            const float start[3] = {a, b, m_hb + lo};
            const float end[3] = {a, b, m_hb + hi};
            m_query.AddNailpoint(interval, start, end, m_clipped, qnvElementRange{0, m_clipped.size()});
        }
        return true;
    }

    // Held by reference like the query, so both must outlive the test object.
    const qnvListSurface& m_surface;
    RangeI m_rangeI;
    RangeI m_rangeJ;
    float m_safety;
    qnvCollisionQuery& m_query;
    float m_ox, m_dx;
    int m_ni;
    float m_oy, m_dy;
    int m_nj;
    float m_hb;
    // The corners in ascending order of a; the edges in Run point into this array.
    Point m_s[3];
    Point m_n;
    // Refilled at each reported hit, so its content is valid only until the next one.
    qnvSurfaceElementList m_clipped;
};

// The band along the nails (relative to the surface's height offset) and
// the half-open nail bounds of the grown box G, within the grid ranges.
struct BandAndNails
{
    float lo, hi;
    int i0, i1, j0, j1;

    BandAndNails(const qnvListSurface& surface, const RangeI (&ranges)[2], float lower, float upper, const Box& grown)
    {
        const auto& su = surface.GetScalingU();
        const auto& sv = surface.GetScalingV();
        const float hb = surface.GetBaseOffset();
        // The band is the overlap of the grown box with the region's limits, widened by 1e-5 so
        // that material exactly on a limit is not lost to rounding. lo above hi means there is no
        // overlap.
        lo = std::max(grown.min.z, lower - 1e-5f) - hb;
        hi = std::min(grown.max.z, upper + 1e-5f) - hb;
        // Rounded down at both ends, with 1 added to the upper: from 2.3 to 4.7 with origin 0 and
        // spacing 1 this gives 2 up to but excluding 5. Nail 2 lies just outside the box and is
        // left to the distance test.
        i0 = std::max({FloorIndex((grown.min.x - su.origin) / su.spacing), 0, ranges[0].begin});
        i1 = std::min({FloorIndex((grown.max.x - su.origin) / su.spacing) + 1, su.count, ranges[0].end});
        j0 = std::max({FloorIndex((grown.min.y - sv.origin) / sv.spacing), 0, ranges[1].begin});
        j1 = std::min({FloorIndex((grown.max.y - sv.origin) / sv.spacing) + 1, sv.count, ranges[1].end});
    }
};

bool CheckDistanceOneDir(const Triangle& t, const qnvListSurface& surface, const RangeI (&ranges)[2], float lower,
                         float upper, float safety, const Box& grown)
{
    const auto& su = surface.GetScalingU();
    const auto& sv = surface.GetScalingV();
    const float hb = surface.GetBaseOffset();
    const BandAndNails bounds(surface, ranges, lower, upper, grown);
    const float lo = bounds.lo, hi = bounds.hi;
    // Distances are compared squared, which avoids a root per interval. Equality counts as a hit,
    // so touching is found even with a safety distance of 0.
    const float limit = safety * safety;
    for (int i = bounds.i0; i < bounds.i1; ++i)
        for (int j = bounds.j0; j < bounds.j1; ++j)
        {
            const qnvSurfaceElementList* nail = surface.GetNail(i, j);
            if (nail == nullptr || nail->empty())
                continue;
            const float a = su.origin + float(i) * su.spacing;
            const float b = sv.origin + float(j) * sv.spacing;
            // Intervals are sorted, so the walk ends at the first entry above the band. Going in
            // steps of two keeps e on entries.
            for (std::size_t e = FirstIntervalFrom(*nail, lo); e + 1 < nail->size() && (*nail)[e].height <= hi; e += 2)
                if (cadcam::GetSegmentTriangleSquaredDistance(Point(a, b, hb + (*nail)[e].height),
                                                              Point(a, b, hb + (*nail)[e + 1].height), t.p[0],
                                                              t.p[1], t.p[2]) <= limit)
                    return true;
        }
    return false;
}

// The region test of one direction on the candidate nails, grown box G in
// nail coordinates, tolerance t.
bool CheckOneDirInRegion(const Triangle& t, qnvListSurface& surface,
                         const qnvTriangleCollisionChecker::CandidateBlocks& blocks, const RangeI (&ranges)[2],
                         float lower, float upper, float tolerance, const Box& grown, qnvCollisionQuery& query)
{
    using gridindex::CeilDiv;
    using gridindex::FloorDiv;
    // A direction without candidate blocks cannot hit anything.
    if (blocks.empty())
        return false;
    const auto& su = surface.GetScalingU();
    const auto& sv = surface.GetScalingV();
    const float hb = surface.GetBaseOffset();
    const BandAndNails bounds(surface, ranges, lower, upper, grown);
    const float lo = bounds.lo, hi = bounds.hi;
    if (bounds.i0 >= bounds.i1 || bounds.j0 >= bounds.j1)
        return false;

    // The blocks are the nail groups of the single-core structure: M nails
    // per block along a; along b the grid rows K, K + P, ... with R of them
    // per block.
    qnvNailGroupField2d<AirGroup>& groups =
        surface.GetIntersectionStructures().Get(FieldInterleaving(1, 0)).GetNailGroups();
    const qnvNailGroupLayout& l = groups.GetLayout();
    const std::int64_t m = l.groupWidth, k = l.rowOffset, p = l.rowStride, r = l.groupHeight;
    const float sa = l.first.spacing, oa = l.first.origin, sb = l.second.spacing, ob = l.second.origin;
    const std::int64_t ia0 = FloorIndex((grown.min.x - oa) / sa), ia1 = CeilIndex((grown.max.x - oa) / sa);
    // Block bounds are rounded outward and half-open. With m = 4 and columns 5 to 9, blocks 1 up
    // to but excluding 4 are kept; a block too many only costs a later test.
    const std::int64_t bi0 = std::max<std::int64_t>(FloorDiv(ia0, m), 0);
    const std::int64_t bi1 = std::min<std::int64_t>(CeilDiv(ia1, m) + 1, l.groupsPerRow);
    // Rows are counted from the offset k, then divided by the stride and by the rows per block.
    // The result can be negative, where plain integer division would round toward zero.
    const std::int64_t ib0 = FloorIndex((grown.min.y - ob) / sb) - k, ib1 = CeilIndex((grown.max.y - ob) / sb) - k;
    const std::int64_t bj0 = std::max<std::int64_t>(FloorDiv(FloorDiv(ib0, p), r), 0);
    const std::int64_t bj1 = std::min<std::int64_t>(CeilDiv(CeilDiv(ib1, p), r) + 1, l.groupsPerColumn);

    const float limit = tolerance * tolerance;
    for (const auto& entry : blocks)
    {
        const std::int64_t bi = entry.first.first, bj = entry.first.second;
        if (entry.second.empty() || bi < bi0 || bi >= bi1 || bj < bj0 || bj >= bj1)
            continue;
        // A block reaches to the first nail of the next one. With k = 1, p = 2 and r = 4, block 1
        // along b runs from row 9 to row 17.
        const float a0 = oa + float(m * bi) * sa, a1 = oa + float(m * (bi + 1)) * sa;
        const float b0 = ob + float(r * bj * p + k) * sb, b1 = ob + float(r * (bj + 1) * p + k) * sb;
        // The block's height range; a quarter spacing inside the block's
        // rectangle keeps the query to the block's own nails.
        const qnvAlignedBox3 material = groups.GetMaterialBounds(
            qnvAlignedBox3(math::TVector3<float>(std::min(a0, a1) + 0.25f * std::fabs(sa),
                                                 std::min(b0, b1) + 0.25f * std::fabs(sb), -3e38f),
                           math::TVector3<float>(std::max(a0, a1) - 0.25f * std::fabs(sa),
                                                 std::max(b0, b1) - 0.25f * std::fabs(sb), 3e38f)));
        if (material.IsEmpty())
            continue;
        Box blockBox;
        // The material's heights are relative to the surface, so the base offset is added before
        // measuring against the triangle.
        blockBox.AddPoint(Point(a0, b0, material.min.z + hb));
        blockBox.AddPoint(Point(a1, b1, material.max.z + hb));
        // Drops the whole block with one distance call if even its bounding box is too far away.
        if (cadcam::GetBoxTriangleSquaredDistance(blockBox, t.p[0], t.p[1], t.p[2]) > limit)
            continue;
        for (const qnvTriangleCollisionChecker::GridKey& nailKey : entry.second)
        {
            const int i = nailKey.first, j = nailKey.second;
            // The candidate lists may reach beyond the grown box and the allowed ranges, so each
            // nail is checked again.
            if (i < bounds.i0 || i >= bounds.i1 || j < bounds.j0 || j >= bounds.j1)
                continue;
            const qnvSurfaceElementList* nail = surface.GetNail(i, j);
            if (nail == nullptr || nail->empty())
                continue;
            const float a = su.origin + float(i) * su.spacing;
            const float b = sv.origin + float(j) * sv.spacing;
            for (std::size_t e = FirstIntervalFrom(*nail, lo); e + 1 < nail->size() && (*nail)[e].height <= hi;
                 e += 2)
            {
                Point closest;
                if (cadcam::GetSegmentTriangleSquaredDistance(Point(a, b, hb + (*nail)[e].height),
                                                              Point(a, b, hb + (*nail)[e + 1].height), t.p[0],
                                                              t.p[1], t.p[2], closest) > limit)
                    continue;
                if (query.NeedsFurtherNailpoints())
                {
                    // The contact is one point, so both interval ends are its height without the
                    // base offset. Unlike the projection test, the query receives the unclipped
                    // nail together with the range of the interval that was hit.
                    const float interval[2] = {closest.z - hb, closest.z - hb};
                    const float at[3] = {closest.x, closest.y, closest.z};
                    query.AddNailpoint(interval, at, at, *nail, qnvElementRange{e, e + 2});
                }
                // Ends the search at the first interval close enough, even if the query would
                // accept more.
                return true;
            }
        }
    }
    return false;
}
} // namespace

// Axis-aligned box around the corners, grown on every side. A point within `distance` of the
// triangle lies inside it, but not every point inside is that close.
qnvTriangleCollisionChecker::Box qnvTriangleCollisionChecker::GetInflatedTriangleBox(const Triangle& triangle,
                                                                                   float distance)
{
    Box box;
    for (const Point& p : triangle.p)
        box.AddPoint(p);
    box.Inflate(distance, distance, distance);
    return box;
}

// Expects the triangle already turned into the nail frame, with ranges in the same order. `lower`
// and `upper` limit the heights only in mode 1; the projection modes do not use them.
bool qnvTriangleCollisionChecker::CheckIsCollidingOneDir(const Triangle& nailTriangle, const qnvListSurface& surface,
                                                         const RangeI (&ranges)[2], float lower, float upper,
                                                         const Parameters& parameters, qnvCollisionQuery& query)
{
    const Box grown = GetInflatedTriangleBox(nailTriangle, parameters.safetyDistance);
    switch (parameters.mode)
    {
    case 0:
    case 2:
    {
        ProjectionTest test(nailTriangle, surface, ranges, parameters.safetyDistance, query);
        return test.Run(parameters.extendTriangles);
    }
    case 1:
        QNV_DEBUG_LINE(L"TODO: collisionQuery not connected yet");
        return CheckDistanceOneDir(nailTriangle, surface, ranges, lower, upper, parameters.safetyDistance, grown);
    default:
        // An unknown mode throws, so it cannot pass for a free triangle.
        throw misc::qnException(0, misc::qnstring(L"Unknown mode in qnvTriangleCollisionChecker::CheckIsCollidingOneDir!"));
    }
}

// Tries the three nail directions in turn. A unit normal has at least one component of 0.577 or
// more, so a triangle that runs along the nails of one direction is seen clearly by another.
bool qnvTriangleCollisionChecker::CheckIsColliding(const Triangle& triangle, const qnvExtFieldWorkpiece& stock,
                                                   const Region& region, const Parameters& parameters,
                                                   qnvCollisionQuery& query)
{
    bool found = false;
    for (const int d : {Z_NAILS, Y_NAILS, X_NAILS})
    {
        const Triangle nailTriangle = ToNailFrame(triangle, d);
        // Lives for one pass of the loop, so contacts added in this pass fall within the frame of
        // direction d.
        const DirectionFrameScope<> frame(query, qnvNailSystem(d, 0.0f));
        const RangeI ranges[2] = {region.ranges[(d + 1) % 3], region.ranges[(d + 2) % 3]};
        if (CheckIsCollidingOneDir(nailTriangle, stock.GetSurface(d), ranges, region.box.min[std::size_t(d)],
                                   region.box.max[std::size_t(d)], parameters, query))
        {
            found = true;
            // A hit ends the loop only if the query is satisfied; otherwise the other directions
            // may add their contacts.
            if (!query.NeedsFurtherNailpoints())
                return true;
        }
    }
    return found;
}

bool qnvTriangleCollisionChecker::CheckIsCollidingInRegion(const Triangle& triangle, qnvExtFieldWorkpiece& stock,
                                                           const CandidateBlocks (&blocks)[3], const Region& region,
                                                           const Parameters& parameters, qnvCollisionQuery& query)
{
    const float safety2 = parameters.safetyDistance * parameters.safetyDistance;
    const float d2 = cadcam::GetBoxTriangleSquaredDistance(region.box, triangle.p[0], triangle.p[1], triangle.p[2]);
    // A triangle farther from the region box than the safety distance cannot come close enough to
    // material inside it.
    if (d2 > safety2)
        return false;
    // What is left of the safety distance beyond the region box.
    const float reach = std::sqrt(std::max(safety2 - d2, 0.0f));
    for (const int d : {Z_NAILS, Y_NAILS, X_NAILS})
    {
        const Triangle nailTriangle = ToNailFrame(triangle, d);
        const DirectionFrameScope<> frame(query, qnvNailSystem(d, 0.0f));
        const RangeI ranges[2] = {region.ranges[(d + 1) % 3], region.ranges[(d + 2) % 3]};
        // The first direction with a hit decides, so at most one contact is added per call,
        // whereas CheckIsColliding can collect several.
        if (CheckOneDirInRegion(nailTriangle, stock.GetSurface(d), blocks[d], ranges, region.box.min[std::size_t(d)],
                                region.box.max[std::size_t(d)], parameters.safetyDistance,
                                GetInflatedTriangleBox(nailTriangle, reach), query))
            return true;
    }
    return false;
}

bool qnvTriangleCollisionChecker::CheckIsCollidingRotational(const Triangle& triangle, qnvRotationalField& field,
                                                             const RotationalContext& context,
                                                             qnvPolygonScanLists& extra, int axis,
                                                             qnvCollisionQuery& query)
{
    // Created anew for each call and needed only until the road returns.
    RotationalFieldTriangleTests tests;
    return RotationalTriangleRoad(triangle, field, context, extra, axis, query, tests);
}
} // namespace Ardeval
