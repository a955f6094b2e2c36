/*
 * Tests a mesh's triangles against the stock at one position and safety level. CheckTriangles
 * chooses the path: with the turning spindle on, triangles are tested against a rotational field;
 * otherwise a quick pass tests them against the stock and a surface pass tests them again against
 * only those nails where the material surface runs. The quick pass leaves its moved triangles in
 * m_candidateTriangles, which the surface pass reads, so it has to run first. A hit on either path
 * is tested again once pending cuts have been brought into the stock or field.
 */
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvTurningPrismSubtraction.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <mesh/qnTMesh.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using Box = cadcam::qn3dBoundingBox<float>;
using Checker = qnvTriangleCollisionChecker;

float Component(const Point& p, int axis)
{
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

bool HasMaterial(const qnvSurfaceElementList* nail)
{
    // Heights come in pairs, start and end of a stretch, so fewer than two hold no material.
    return nail != nullptr && nail->size() >= 2;
}

// The nail holds material inside the height range.
bool Touches(const qnvSurfaceElementList* nail, float h0, float h1)
{
    // Only the outer ends of the nail are compared, so an inner gap still counts as touching: a
    // nail with stretches 1..2 and 6..9 touches the range 3..5. A nail that ends exactly at h0
    // does not touch.
    return HasMaterial(nail) && std::max(h0, nail->front().height) < std::min(h1, nail->back().height);
}

// Walks both sorted lists together: equal positions cancel; the rest open
// and close stretches where one nail alone holds material.
bool NailsDiffer(const qnvSurfaceElementList& a, const qnvSurfaceElementList& b, float tolerance)
{
    // While the lists are walked, open is true where exactly one nail has material. With a = {0,
    // 10}, b = {0, 10.5} and tolerance 0.2, the zeros cancel, 10 opens a stretch and 10.5 closes
    // it with length 0.5, so the nails differ.
    std::size_t i = 0;
    std::size_t j = 0;
    bool open = false;
    float from = 0.0f;
    const auto step = [&](float h)
    {
        if (!open)
        {
            open = true;
            from = h;
            return false;
        }
        open = false;
        return h - from > tolerance;
    };
    while (i < a.size() || j < b.size())
    {
        // Cancelling leaves an open stretch running instead of cutting it in two: {0, 5} against
        // {5, 10} is measured as one stretch of 10, not as two of 5.
        if (i < a.size() && j < b.size() && a[i].height == b[j].height)
        {
            ++i;
            ++j;
            continue;
        }
        // The order of the tests keeps both indexes in range: a is taken when b is used up, and b
        // when a is, since the loop condition leaves at least one element.
        const bool takeA = j >= b.size() || (i < a.size() && a[i].height < b[j].height);
        const float h = takeA ? a[i++].height : b[j++].height;
        if (step(h))
            return true;
    }
    return false;
}

// The nails of one direction where the material surface passes through the
// height range [h0, h1] (relative to the surface's base offset), per block of
// the single-core structure's nail groups.
void CollectSurfaceCells(qnvListSurface& surface, RangeI is, RangeI js, float h0, float h1,
                         Checker::CandidateBlocks& cells)
{
    // Cleared before the early return, so that an empty range leaves no cells of an earlier call
    // behind.
    cells.clear();
    if (is.IsEmpty() || js.IsEmpty())
        return;
    qnvNailGroupField2d<AirGroup>& groups = surface.GetIntersectionStructures().Get(FieldInterleaving(1, 0)).GetNailGroups();
    const qnvNailGroupLayout& l = groups.GetLayout();
    const std::int32_t countI = surface.GetCountU();
    const std::int32_t countJ = surface.GetCountV();
    const float tolerance = 2.0f * surface.GetPointTolerance();
    // Group gi covers the columns gi * w to gi * w + w - 1, and group gj the rows from gj * h + k.
    // The first group is rounded down and the end rounded up: with w = 8 and columns 5..19 (end
    // 20), gi0 is 0 and gi1 is 27 / 8 = 3, so groups 0, 1 and 2 are visited.
    const std::int32_t w = l.groupWidth;
    const std::int32_t h = l.groupHeight * l.rowStride;
    const std::int32_t k = l.rowOffset;
    const std::int32_t gi0 = std::max(0, is.begin / w);
    const std::int32_t gi1 = std::min(l.groupsPerRow, (is.end + w - 1) / w);
    const std::int32_t gj0 = std::max(0, (js.begin - k) / h);
    const std::int32_t gj1 = std::min(l.groupsPerColumn, (js.end - k + h - 1) / h);
    for (std::int32_t gj = gj0; gj < gj1; ++gj)
        for (std::int32_t gi = gi0; gi < gi1; ++gi)
        {
            const AirGroup& group = groups.GetCurrentGroup(gi, gj);
            bool free = false;
            // One air gap has to cover the whole height range for the group to be skipped. For the
            // range 2..4 a gap 1..5 is enough, while gaps 1..3 and 3..5 are not, because neither
            // covers both ends. A range thinner than 1e-6 is tested as the single height h0.
            for (const auto& gap : group.air)
                if (std::fabs(h0 - h1) <= 1e-6f ? (gap.first <= h0 && h0 <= gap.second)
                                                : (gap.first <= h0 && h1 <= gap.second))
                {
                    free = true;
                    break;
                }
            if (free)
                continue;
            // This creates the block's entry even when no nail is added below, so a block found in
            // the map may hold an empty set.
            Checker::NailSet& set = cells[{gi, gj}];
            // The block is cut down to the requested range and to the nails the surface has,
            // because the last groups can reach past its edge.
            const std::int32_t m0 = std::max(is.begin, gi * w);
            const std::int32_t m1 = std::min(is.end, std::min(gi * w + w, countI));
            const std::int32_t l0 = std::max(js.begin, gj * h + k);
            const std::int32_t l1 = std::min(js.end, std::min(gj * h + k + h, countJ));
            // A neighbour outside these limits is still compared with the nail at hand, but it is
            // not added to this block's set.
            const auto inside = [&](std::int32_t m, std::int32_t n) { return m >= m0 && m < m1 && n >= l0 && n < l1; };
            for (std::int32_t n = l0; n < l1; ++n)
                for (std::int32_t m = m0; m < m1; ++m)
                {
                    const qnvSurfaceElementList* nail = surface.GetNail(m, n);
                    const bool touches = Touches(nail, h0, h1);
                    // A nail on the edge of the field has no neighbour on its outer side, so its
                    // material is exposed there and no comparison is needed.
                    if (touches && (m == 0 || m + 1 == countI || n == 0 || n + 1 == countJ))
                        set.insert({m, n});
                    // Looking only towards higher indexes compares each pair once; the pair with
                    // the lower neighbour was handled when that neighbour was the centre.
                    const std::int32_t neighbours[2][2] = {{m + 1, n}, {m, n + 1}};
                    for (const auto& nb : neighbours)
                    {
                        if (nb[0] >= countI || nb[1] >= countJ)
                            continue;
                        const qnvSurfaceElementList* other = surface.GetNail(nb[0], nb[1]);
                        const bool otherInside = inside(nb[0], nb[1]);
                        const bool otherTouches = otherInside && Touches(other, h0, h1);
                        // The cheap height test goes first, so that the element lists are walked
                        // only for pairs that could add a nail.
                        if (!touches && !otherTouches)
                            continue;
                        // A missing nail counts as one without material. A nail {2, 7} beside it
                        // then differs over its full length of 5, which marks the side wall of the
                        // stock.
                        static const qnvSurfaceElementList kEmpty;
                        if (!NailsDiffer(nail != nullptr ? *nail : kEmpty, other != nullptr ? *other : kEmpty,
                                         tolerance))
                            continue;
                        if (touches)
                            set.insert({m, n});
                        if (otherTouches)
                            set.insert({nb[0], nb[1]});
                    }
                }
        }
}
// The triangles in the sorted list's order (index order without one), past
// the mask, up to the first beyond the window's projection, whose box meets
// the search box: each carried by the record's frame into stock
// coordinates and handed to `visit`, which returns true to stop the walk.
// With Draw every triangle taken is drawn into `group` as it is taken
// (white), then in black where the walk stops, orange once carried
// into the stock, pink when its box misses; the walk without drawing is a
// separate instantiation, so the loop tests no switch.
template <bool Draw, typename Visit>
void WalkCandidateTriangles(const cadcam::qnTMesh<float>& mesh,
                            const qnvMeshCollisionChecker::SortedTriangleList* sorted,
                            const std::vector<std::uint32_t>* mask,
                            const qnvMeshCollisionChecker::MovingMesh& record,
                            const qnvMeshCollisionChecker::SortedTriangleQuery& window, qnvDebugDrawGroup* group,
                            Visit&& visit)
{
    // The corners stay in mesh coordinates until a triangle passes the tests below, so the
    // direction, the projection limit and the search box of the window must be in mesh coordinates
    // too.
    const auto& triangles = mesh.GetTriangles();
    const auto& points = mesh.GetPoints();
    const std::size_t count = sorted != nullptr ? sorted->triangles.size() : triangles.size();
    const Box& search = window.searchBox;
    for (std::size_t k = 0; k < count; ++k)
    {
        const std::int32_t t = sorted != nullptr ? sorted->triangles[k] : static_cast<std::int32_t>(k);
        // The mask is indexed by the triangle's number in the mesh, not by its place in the sorted
        // list.
        if (mask != nullptr && (*mask)[static_cast<std::size_t>(t)] != 0)
            continue;
        const auto& tri = triangles[static_cast<std::size_t>(t)];
        const Point& p0 = points[tri.indices[0]];
        const Point& p1 = points[tri.indices[1]];
        const Point& p2 = points[tri.indices[2]];
        if constexpr (Draw)
            group->SetColor(1.0f, 1.0f, 1.0f).AddTriangle(p0, p1, p2);
        // Every later triangle lies further out; a zero direction never stops.
        if (qnvMeshCollisionChecker::SortKey(mesh, t, window.direction) > window.maxProjection)
        {
            if constexpr (Draw)
                group->SetColor(0.0f, 0.0f, 0.0f).AddTriangle(p0, p1, p2);
            // Leaving the loop is correct only when the list ascends by SortKey for
            // window.direction. A list sorted for another direction, or index order with a
            // direction that is not zero, would lose triangles that still matter.
            break;
        }
        bool meets = true;
        for (int a = 0; a < 3 && meets; ++a)
        {
            // The limits are inclusive, so a triangle spanning 1..3 meets a box of 3..6, and one
            // lying flat in an axis plane is not lost.
            const float lo = std::min({Component(p0, a), Component(p1, a), Component(p2, a)});
            const float hi = std::max({Component(p0, a), Component(p1, a), Component(p2, a)});
            meets = std::max(lo, Component(search.min, a)) <= std::min(hi, Component(search.max, a));
        }
        if (!meets)
        {
            if constexpr (Draw)
                group->SetColor(1.0f, 0.0f, 0.5f).AddTriangle(p0, p1, p2);
            continue;
        }
        const MATH::Frame<float>& f = record.frame;
        // Rotation comes before translation; the other way round the frame's position would be
        // turned as well.
        const Checker::Triangle world{{MATH::Quaternion<float>::Rotate(f.orientation, p0) + f.position,
                                       MATH::Quaternion<float>::Rotate(f.orientation, p1) + f.position,
                                       MATH::Quaternion<float>::Rotate(f.orientation, p2) + f.position}};
        if constexpr (Draw)
            group->SetColor(1.0f, 0.5f, 0.0f).AddTriangle(world.p[0], world.p[1], world.p[2]);
        if (visit(world))
            return;
    }
}

// The walk with the checker's drawing switch chosen once, outside the loop.
template <typename Visit>
void WalkCandidateTriangles(bool draw, const cadcam::qnTMesh<float>& mesh,
                            const qnvMeshCollisionChecker::SortedTriangleList* sorted,
                            const std::vector<std::uint32_t>* mask,
                            const qnvMeshCollisionChecker::MovingMesh& record,
                            const qnvMeshCollisionChecker::SortedTriangleQuery& window, Visit&& visit)
{
    // The group is null only in the instantiation whose drawing code is compiled away, so it is
    // never dereferenced.
    if (!draw)
    {
        WalkCandidateTriangles<false>(mesh, sorted, mask, record, window, nullptr, visit);
        return;
    }
    qnvDebugDrawGroup& group = GetDebugDrawGroup(L"qnvMeshCollisionChecker").SetLayer(0);
    WalkCandidateTriangles<true>(mesh, sorted, mask, record, window, &group, visit);
}
} // namespace

// Walks the candidates of the window and tests each against the stock. Returns whether one of them
// hit, even if the walk then went on to collect more points for the query. The caller must empty
// m_candidateTriangles first, as this only appends.
bool qnvMeshCollisionChecker::QuickPass(qnvExtFieldWorkpiece& stock, const cadcam::qnTMesh<float>& mesh,
                                        const SortedTriangleList* sorted, const std::vector<std::uint32_t>* mask,
                                        const MovingMesh& record, const Checker::Parameters& level,
                                        const SortedTriangleQuery& window, qnvCollisionQuery& query)
{
    Checker::Region region;
    std::copy(window.ranges, window.ranges + 3, region.ranges);
    region.box = window.overlapBox;
    bool hit = false;
    WalkCandidateTriangles(m_debugDraw, mesh, sorted, mask, record, window,
                           [&](const Checker::Triangle& world)
                           {
                               // Stored before the test, so triangles that miss here still reach
                               // the surface pass.
                               m_candidateTriangles.push_back(world);
                               ++m_triangleTests;
                               if (!Checker::CheckIsColliding(world, stock, region, level, query))
                                   return false;
                               hit = true;
                               // After a hit the walk goes on only while the query still wants
                               // nailpoints; hit stays true whatever the later triangles give.
                               return !query.NeedsFurtherNailpoints();
                           });
    return hit;
}

// Tests the triangles left by QuickPass again, this time only against nails on the material
// surface. The cells are collected anew on each call, so a repeat after a flush sees the changed
// stock. It stops at the first contact.
bool qnvMeshCollisionChecker::SurfacePass(qnvExtFieldWorkpiece& stock, const Checker::Parameters& level,
                                          const SortedTriangleQuery& window, qnvCollisionQuery& query)
{
    if (m_candidateTriangles.empty())
        return false;
    if (!m_surfaceCellsReserved)
    {
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& surface = stock.GetSurface(d);
            // Space is set aside once for 5 percent of the nails: a surface of 1000 by 800 gives
            // 40,000. Multiplying as double keeps large counts from overflowing an integer.
            const double lines = double(surface.GetCountU()) * double(surface.GetCountV());
            m_surfaceCells[d].reserve(static_cast<std::size_t>(0.05 * lines));
        }
        m_surfaceCellsReserved = true;
    }
    Box all;
    for (const Checker::Triangle& t : m_candidateTriangles)
        for (const Point& p : t.p)
            all.AddPoint(p);
    const float d = level.safetyDistance;
    const Box& o = window.overlapBox;
    // The search is narrowed to the candidates' bounds, grown by the safety distance and clipped
    // to the overlap. With a largest x of 10, a distance of 2 and an overlap ending at 11, the box
    // ends at 11. The clipping can turn the box inside out, which the next test catches.
    const Box box(Point(std::max(all.min.x - d, o.min.x), std::max(all.min.y - d, o.min.y),
                        std::max(all.min.z - d, o.min.z)),
                  Point(std::min(all.max.x + d, o.max.x), std::min(all.max.y + d, o.max.y),
                        std::min(all.max.z + d, o.max.z)));
    RangeI ranges[3];
    if (box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z)
    {
        const qnFieldCoordinateScaling3d s = CopyFieldScaling(stock);
        qnFieldCoordinateScaling3d::GetIndexRangesForBox(s.x, s.y, s.z, box, ranges[0], ranges[1], ranges[2]);
        // The box may reach past the field, so the index ranges are limited to existing nails.
        const std::int32_t counts[3] = {s.x.count, s.y.count, s.z.count};
        for (int a = 0; a < 3; ++a)
        {
            ranges[a].begin = std::max(ranges[a].begin, 0);
            ranges[a].end = std::min(ranges[a].end, counts[a]);
        }
    }
    for (int dir = 0; dir < 3; ++dir)
    {
        qnvListSurface& surface = stock.GetSurface(dir);
        // The nails of a direction are indexed by the two following axes in cyclic order:
        // direction 0 uses y and z, 1 uses z and x, 2 uses x and y.
        RangeI is = ranges[(dir + 1) % 3];
        RangeI js = ranges[(dir + 2) % 3];
        // CollectSurfaceCells compares a nail only with its higher neighbours. Starting one nail
        // earlier brings in the pair across the lower edge, without which a surface step exactly
        // there would be missed.
        is.begin = std::max(is.begin - 1, 0);
        js.begin = std::max(js.begin - 1, 0);
        // Nail heights count from the base offset: with an offset of 10, a box from 12 to 15
        // becomes 2 to 5.
        const float hb = surface.GetBaseOffset();
        CollectSurfaceCells(surface, is, js, Component(box.min, dir) - hb, Component(box.max, dir) - hb,
                            m_surfaceCells[dir]);
    }
    // The region handed to the test is the full window; the narrowing above affects only which
    // cells were collected.
    Checker::Region region;
    std::copy(window.ranges, window.ranges + 3, region.ranges);
    region.box = window.overlapBox;
    for (const Checker::Triangle& t : m_candidateTriangles)
    {
        ++m_triangleTests;
        if (Checker::CheckIsCollidingInRegion(t, stock, m_surfaceCells, region, level, query))
            return true;
    }
    return false;
}

// Tests the triangles against the rotational field about the turning axis. A bounding sphere test
// comes first and can end the call before any triangle is walked. The walk stops at the first
// confirmed hit, whatever else the query wants.
bool qnvMeshCollisionChecker::CheckTrianglesTurning(qnvExtFieldWorkpiece& stock, const cadcam::qnTMesh<float>& mesh,
                                                    const SortedTriangleList* sorted,
                                                    const std::vector<std::uint32_t>* mask, const MovingMesh& record,
                                                    const Checker::Parameters& level,
                                                    const SortedTriangleQuery& window, qnvCollisionQuery& query)
{
    qnvUpdatedRenderable_RotationalFieldInstance& instance = stock.GetRotationalFieldInstance();
    qnvRotationalField* field = &instance.GetOrCreateField();
    const int axis = GetTurningRotaryAxis(stock, &stock.GetTurningSpindleState());
    const float d = level.safetyDistance;

    // The grown bounding sphere as a profile box about the axis.
    const MATH::Frame<float>& f = record.frame;
    // After this x runs along the turning axis, and the distance from the axis is the length of
    // (y, z). A centre at (30, 3, 4) has rho 5; with a reach of 3 the sphere covers x 27..33 and
    // radius 2..8 of the profile.
    const Point centre = qnvTurningTransformations::Transform_To_TurningAxisIsX_System(
        MATH::Quaternion<float>::Rotate(f.orientation, Point(record.centre[0], record.centre[1], record.centre[2])) +
            f.position,
        axis);
    const float reach = record.radius + d;
    const float rho = std::sqrt(centre.y * centre.y + centre.z * centre.z);
    const cadcam::qn2dBoundingBox<float>& fieldBox = field->profileBox;
    // A box that was never initialised means there is no profile to hit. The comparisons are
    // strict, so a sphere that just touches the profile is still walked.
    if (!fieldBox.IsInitialized() || centre.x + reach < fieldBox.min.x || centre.x - reach > fieldBox.max.x ||
        rho + reach < fieldBox.min.y || rho - reach > fieldBox.max.y)
        return false;

    Checker::RotationalContext context;
    context.safetyDistance = d;
    // Scaled with the field, so that the tolerance keeps its proportion on small and large stocks.
    context.tolerance = stock.ScaleByFieldMagnitude(1e-5f);

    bool confirmed = false;
    bool hit = false;
    WalkCandidateTriangles(m_debugDraw, mesh, sorted, mask, record, window,
                           [&](const Checker::Triangle& world)
                           {
                               ++m_triangleTests;
                               if (!Checker::CheckIsCollidingRotational(world, *field, context, *m_turningScratch,
                                                                        axis, query))
                                   return false;
                               // Once confirmed is set, field points to the updated field, so a
                               // hit needs no second test.
                               if (confirmed)
                                   return hit = true;
                               // The first hit on the current field is confirmed on the updated one.
                               confirmed = true;
                               field = &instance.GetUpdatedField();
                               hit = Checker::CheckIsCollidingRotational(world, *field, context, *m_turningScratch,
                                                                         axis, query);
                               // If the updated field does not bear out the hit, this is false and
                               // the walk goes on with that field.
                               return hit;
                           });
    return hit;
}

// Returns whether the mesh violates the level at this position. Without turning, a hit is repeated
// whenever FlushPendingCuts reports a change, since it may have rested on material that was
// already cut.
bool qnvMeshCollisionChecker::CheckTriangles(qnvExtFieldWorkpiece& stock, const cadcam::qnTMesh<float>& mesh,
                                             const SortedTriangleList* sorted,
                                             const std::vector<std::uint32_t>* mask, const MovingMesh& record,
                                             const Checker::Parameters& level, const SortedTriangleQuery& window,
                                             qnvCollisionQuery& query)
{
    const qnvDurationLogger timer("Ardeval::qnvMeshCollisionChecker::CheckTriangles");
    if (stock.GetTurningSpindleState().IsOn())
        return CheckTrianglesTurning(stock, mesh, sorted, mask, record, level, window, query);
    m_candidateTriangles.clear();
    bool hit = QuickPass(stock, mesh, sorted, mask, record, level, window, query);
    if (hit && stock.FlushPendingCuts())
    {
        // QuickPass appends, so without this the triangles of the first walk would be tested twice
        // in the surface pass.
        m_candidateTriangles.clear();
        hit = QuickPass(stock, mesh, sorted, mask, record, level, window, query);
    }
    // A miss does not end the check here; the surface pass runs then too.
    if (hit && !query.NeedsFurtherNailpoints())
        return true;
    // The surface pass gathers what the query still wants: a violation the
    // quick pass found stands when the surface pass finds no contact of its own.
    const bool quickHit = hit;
    hit = SurfacePass(stock, level, window, query);
    // The stored triangles stay valid after a flush, because they depend on the mesh's frame and
    // not on the stock; only the surface cells have to be collected again.
    if (hit && stock.FlushPendingCuts())
        hit = SurfacePass(stock, level, window, query);
    return hit || quickHit;
}
} // namespace Ardeval
