/*
 * Tests collision meshes against the stock and reports, for a colliding mesh, the tightest safety
 * distance that is violated. CheckMeshes refreshes m_stockBox, reuses a cached result unless
 * something has made it stale, and otherwise runs CheckMeshLevels, which tries one distance at a
 * time through CheckMeshAtLevel. That method goes from cheap to costly tests: box against box,
 * sorted triangle projections, a material query, decomposition cells and finally CheckTriangles.
 * Boxes pass between mesh and stock coordinates through the mesh's frame, and m_stockBox must be
 * current before a level is tested.
 */
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>

#include <qnArdevalCore/chunks/qnvCollisionChunkScopes.h>
#include <qnArdevalCore/collision/qnMeshOffseter.h>
#include <qnArdevalCore/collision/qnvBoxIntersection.h>
#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvProfileBoxMaterialTests.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <mesh/qnSTLWriter.h>
#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <misc/qnFileName.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using Box = cadcam::qn3dBoundingBox<float>;
using Parameters = qnvTriangleCollisionChecker::Parameters;

// Rotation comes first, so frame.position is where the mesh origin lands in the stock. With a
// counterclockwise quarter turn about z and position (10, 0, 0), the point (1, 0, 0) turns to (0,
// 1, 0) and ends at (10, 1, 0).
Point Carry(const MATH::Frame<float>& frame, const Point& p)
{
    return MATH::Quaternion<float>::Rotate(frame.orientation, p) + frame.position;
}

// An oriented box in mesh coordinates carried by the frame into the stock.
OrientedBoxAxesFirst CarryBox(const MATH::Frame<float>& frame, const Point& centre, const Point (&axes)[3],
                              const Point& halfExtents)
{
    OrientedBoxAxesFirst box;
    box.centre = Carry(frame, centre);
    // Axes are directions, so they are rotated without the translation. The half extents are
    // measured along these axes and therefore need no change.
    for (int k = 0; k < 3; ++k)
        box.axes[k] = MATH::Quaternion<float>::Rotate(frame.orientation, axes[k]);
    box.halfExtents = halfExtents;
    return box;
}

// Encloses an oriented box in an aligned one by visiting its eight corners. The bits of c pick the
// signs: c = 5 is binary 101, which gives +x, -y, +z. The result can be larger than the oriented
// box, so it serves to reject a box, not to confirm an overlap.
Box CornerBounds(const OrientedBoxAxesFirst& box)
{
    Box bounds;
    for (int c = 0; c < 8; ++c)
    {
        Point p = box.centre;
        p = p + box.axes[0] * ((c & 1) ? box.halfExtents.x : -box.halfExtents.x);
        p = p + box.axes[1] * ((c & 2) ? box.halfExtents.y : -box.halfExtents.y);
        p = p + box.axes[2] * ((c & 4) ? box.halfExtents.z : -box.halfExtents.z);
        bounds.AddPoint(p);
    }
    return bounds;
}

// Closed comparison on the three axes: boxes that merely touch count as meeting, so contact is
// passed on to the finer tests.
bool BoxesMeet(const Box& a, const Box& b)
{
    return std::max(a.min.x, b.min.x) <= std::min(a.max.x, b.max.x) &&
           std::max(a.min.y, b.min.y) <= std::min(a.max.y, b.max.y) &&
           std::max(a.min.z, b.min.z) <= std::min(a.max.z, b.max.z);
}

// Moves a box without resizing it. The box intersection gives its two overlaps relative to the
// centres of the boxes compared, and callers add the centre back with this before treating them as
// stock or mesh coordinates.
Box CheckShifted(const Box& b, const Point& by)
{
    return Box(b.min + by, b.max + by);
}

// Drawings go to layer 0 of one named group, the layer that a new check clears. The colour is set
// on that shared group, so the shape has to be added straight after this call.
qnvDebugDrawGroup& CheckerDrawing(float r, float g, float b)
{
    return GetDebugDrawGroup(L"qnvMeshCollisionChecker").SetLayer(0).SetColor(r, g, b).SetAlpha(1.0f);
}

// A box of the mesh's coordinates, carried by the frame into the stock's.
OrientedBoxAxesFirst CarryAlignedBox(const MATH::Frame<float>& frame, const Box& box)
{
    const Point unit[3] = {Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1)};
    return CarryBox(frame, (box.min + box.max) * 0.5f, unit, (box.max - box.min) * 0.5f);
}

float CheckComponent(const Point& p, int axis)
{
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

// The list whose walk starts at the face of the grown mesh box through which
// the stock enters the overlap.
int ChooseSortedTriangleList(const Box& region, const Point& grownHalfExtents)
{
    // Among the axes on which the region reaches a face of the grown box, the one with the
    // thinnest region wins, and the earlier axis wins a tie. With half extents (10, 10, 5) and a
    // region of x 7..10, y -10..10, z -5..5, all three axes qualify and x wins with extent 3.
    int chosen = -1;
    float extent = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float m = CheckComponent(region.min, i);
        const float M = CheckComponent(region.max, i);
        const float h = CheckComponent(grownHalfExtents, i);
        // The region is centred on the mesh box, so a face lies at exactly -h or +h. The
        // comparison has no tolerance; a region that misses the face by rounding falls through to
        // the fallback below.
        if ((std::fabs(m) == h || M == h) && (chosen < 0 || M - m < extent))
        {
            chosen = i;
            extent = M - m;
        }
    }
    if (chosen < 0)
    {
        if (qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
            QNV_LOG_LINE(L"NON meshAxis");
        // No face was reached, for instance when the overlap lies wholly inside the grown box. The
        // thinnest axis is taken regardless, so the caller still gets a valid index from 0 to 5.
        for (int i = 0; i < 3; ++i)
        {
            const float e = CheckComponent(region.max, i) - CheckComponent(region.min, i);
            if (chosen < 0 || e < extent)
            {
                chosen = i;
                extent = e;
            }
        }
    }
    // The side farther from the centre is the entry side, and the walk runs inwards from it. For x
    // 7..10, 10 exceeds 7, so the result is 1, the -X list, whose smallest keys lie at the +X end.
    const bool negative = std::fabs(CheckComponent(region.max, chosen)) > std::fabs(CheckComponent(region.min, chosen));
    // The lists run +X, -X, +Y, -Y, +Z, -Z.
    return 2 * chosen + (negative ? 1 : 0);
}

// Gives the levels positions, so that the search can step by index and count back from a cached
// one. The entries are iterators into the map, which must not be changed while they are in use.
std::vector<qnvMeshCollisionChecker::SafetyLevels::const_iterator> LevelsInOrder(
    const qnvMeshCollisionChecker::SafetyLevels& levels)
{
    std::vector<qnvMeshCollisionChecker::SafetyLevels::const_iterator> order;
    for (auto it = levels.begin(); it != levels.end(); ++it)
        order.push_back(it);
    return order;
}
} // namespace

// With the spindle on, the stock is represented by its profile box revolved about the rotary axis,
// which covers the places the turning material can pass through. Otherwise the stock's world box
// is used directly.
Box qnvMeshCollisionChecker::GetStockBox(qnvExtFieldWorkpiece& stock) const
{
    if (stock.GetTurningSpindleState().IsOn())
    {
        qnvUpdatedRenderable_RotationalFieldInstance& instance = stock.GetRotationalFieldInstance();
        const int axis = GetTurningRotaryAxis(stock, &stock.GetTurningSpindleState());
        return qnvTurningTransformations::GetRevolvedBoundingBox(instance.GetUpdatedField().profileBox, axis);
    }
    return Box(stock.GetWorldBoxMin(), stock.GetWorldBoxMax());
}

// Despite the name, true means that material may be in the box and the caller has to look closer;
// false lets it drop the box. The box is in stock coordinates.
bool qnvMeshCollisionChecker::NoMaterialInBox(qnvExtFieldWorkpiece& stock, const Box& box)
{
    const qnvDurationLogger timer("Ardeval::qnvMeshCollisionChecker::NoMaterialInBox");
    if (stock.GetTurningSpindleState().IsOn())
    {
        // Material in the current field or in the updated one is reason to look closer.
        qnvUpdatedRenderable_RotationalFieldInstance& instance = stock.GetRotationalFieldInstance();
        const int axis = GetTurningRotaryAxis(stock, &stock.GetTurningSpindleState());
        const cadcam::qn2dBoundingBox<float> profile = qnvTurningTransformations::GetProfileBoxOfBox(box, axis);
        // A box that yields no profile counts as free of material.
        if (!profile.IsInitialized())
            return false;
        if (!CheckProfileBoxAgainstRotationalField(profile, instance.GetOrCreateField()))
            return true;
        return !CheckProfileBoxAgainstRotationalField(profile, instance.GetUpdatedField());
    }
    const qnvAlignedBox3 aligned(math::TVector3<float>(box.min.x, box.min.y, box.min.z),
                                 math::TVector3<float>(box.max.x, box.max.y, box.max.z));
    return !stock.IsBoxEmpty(aligned, FieldInterleaving(1, 0));
}

// Replaces the contents of records with the collisions of the enabled meshes. The caller's query
// supplies the request and stays unchanged, because each mesh is checked with its own copy. A
// stock that is not a qnvExtFieldWorkpiece throws after records has been cleared.
void qnvMeshCollisionChecker::CheckMeshes(qnvWorkpiece& stock, std::vector<MeshCollisionRecord>& records,
                                          const qnvCollisionQuery& query)
{
    const qnvDurationLogger timer("Ardeval::qnvMeshCollisionChecker::CheckMeshes");
    records.clear();
    if (qnvEngineDebug::GetInstance()->m_DebugCollisionMesh.value)
        GetDebugDrawGroup(L"qnvMeshCollisionChecker").RemoveLayer(0);
    auto* field = dynamic_cast<qnvExtFieldWorkpiece*>(&stock);
    if (field == nullptr)
        throw misc::qnException(0, misc::qnstring(L"Cannot check collisions of meshes against 3x-model yet!"));
    const bool spindleOn = field->GetTurningSpindleState().IsOn();
    // Has to precede the loop, because CheckMeshAtLevel reads m_stockBox instead of computing it.
    m_stockBox = GetStockBox(*field);
    for (auto& entry : m_meshes)
    {
        MovingMesh& record = *entry.second;
        if (!record.enabled || !record.checkingEnabled)
            continue;
        if (!record.dirty)
        {
            // Switching the spindle on makes a cached result stale whatever it was. Switching it
            // off does so only for a valid collision; a mesh found free before stays free without
            // a new check.
            if (spindleOn != record.spindleOnAtCheck &&
                (spindleOn || (record.resultValid && record.colliding)))
                record.dirty = true;
            // The cached results answer the earlier request. If the caller now wants other
            // details, such as chunks instead of a point, they have to be computed again.
            if (query.GetRequest().RequestsDiffer(record.lastQuery.GetRequest()))
                record.dirty = true;
        }
        if (!record.resultValid || record.dirty)
        {
            m_debugDraw = qnvEngineDebug::GetInstance()->m_DebugCollisionMesh.value;
            qnvCollisionQuery checked = query;
            checked.ResetResults();
            float distance = 0.0f;
            std::int32_t levelIndex = -1;
            const bool colliding = CheckMeshLevels(*field, record, distance, levelIndex, checked);
            // Kept with its request and results, so that a later call can compare requests and
            // build the records again without a check.
            record.lastQuery = checked;
            record.colliding = colliding;
            // A free result leaves the old distance and level index in place. They are read after
            // colliding has been tested, so they do no harm there.
            if (colliding)
            {
                record.collisionDistance = distance;
                record.collisionLevelIndex = levelIndex;
            }
            record.resultValid = true;
            record.spindleOnAtCheck = spindleOn;
            record.dirty = false;
        }
        if (record.colliding)
            CollectCollisionRecords(records, entry.first, record, record.lastQuery, m_debugDraw);
    }
}

// Finds the last violated level in the map's order. Stopping at the first level that holds relies
// on the order running from the widest distance to the narrowest: with levels 5, 2 and 0.5, a mesh
// 1 away from the material violates 5 and 2, passes 0.5, and the answer is 2. Without levels there
// is no collision.
bool qnvMeshCollisionChecker::CheckMeshLevels(qnvExtFieldWorkpiece& stock, MovingMesh& record, float& distance,
                                              std::int32_t& levelIndex, qnvCollisionQuery& query)
{
    const auto levels = LevelsInOrder(record.safetyDistances);
    if (levels.empty())
        return false;
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const float override = settings.m_CollisionMeshSafetyDist.value;
    // 3e38f marks the override as unset. When it is set, the levels are all tested at that one
    // distance, while the reported index still comes from the level itself.
    const auto levelDistance = [&](std::size_t n) { return override != 3e38f ? override : levels[n]->first; };
    const auto check = [&](std::size_t n, qnvCollisionQuery& q)
    {
        Parameters p;
        p.safetyDistance = levelDistance(n);
        p.extendTriangles = settings.m_ExtendCollisionMeshTriangles.value;
        p.mode = settings.m_CollisionMeshMode.value;
        return CheckMeshAtLevel(stock, record, p, q);
    };
    const auto answer = [&](std::size_t n)
    {
        distance = levelDistance(n);
        levelIndex = static_cast<std::int32_t>(levels[n]->second);
        return true;
    };

    // The cached level, when the cached distance is still one of the levels
    // (an override or replaced levels make the search start afresh).
    std::size_t start = 0;
    bool haveViolated = false;
    std::size_t lastViolated = 0;
    if (record.colliding && override == 3e38f)
    {
        // The lookup needs the exact float, which works because collisionDistance was copied from
        // a key of this map. A mesh that moves little tends to stay near its old level, so
        // starting there saves checks.
        const SafetyLevels::const_iterator cached = record.safetyDistances.find(record.collisionDistance);
        if (cached != record.safetyDistances.end())
        {
            const std::size_t n0 = static_cast<std::size_t>(std::distance(record.safetyDistances.cbegin(), cached));
            if (!check(n0, query))
            {
                // The cached level is no longer violated, so narrower ones cannot be either, and
                // the search steps back towards wider distances. The first hit is the tightest.
                // The decrement inside the condition lets the unsigned index reach 0 without
                // wrapping.
                for (std::size_t p = n0; p-- > 0;)
                    if (check(p, query))
                        return answer(p);
                return false;
            }
            haveViolated = true;
            lastViolated = n0;
            start = n0 + 1;
        }
    }
    for (std::size_t n = start; n < levels.size(); ++n)
    {
        // Each narrower level works on a copy, which replaces query only on a hit. A level that
        // passes thus cannot wipe the collision point or chunks of the last violated one.
        qnvCollisionQuery copy = query;
        copy.ResetResults();
        if (!check(n, copy))
            break;
        query = copy;
        haveViolated = true;
        lastViolated = n;
    }
    if (!haveViolated)
        return false;
    return answer(lastViolated);
}

// Tests the mesh at one safety distance, leaving at the first stage that rules out a collision.
// Results go into query, which the caller has to reset beforehand. A mesh or stock without a valid
// box cannot collide.
bool qnvMeshCollisionChecker::CheckMeshAtLevel(qnvExtFieldWorkpiece& stock, MovingMesh& record,
                                               const Parameters& level, qnvCollisionQuery& query)
{
    const Box& meshBox = record.mesh->GetBoundingBox();
    if (!meshBox.IsInitialized() || !m_stockBox.IsInitialized())
        return false;
    const float d = level.safetyDistance;
    const Point centre = (meshBox.min + meshBox.max) * 0.5f;
    // The distance is added to the half extents on all three axes, so the box contains whatever
    // lies within d of the mesh box. At its corners it reaches farther than d, which costs extra
    // work but loses no collision.
    const Point grown = (meshBox.max - meshBox.min) * 0.5f + Point(d, d, d);
    const Point unit[3] = {Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1)};
    const OrientedBoxAxesFirst placed = CarryBox(record.frame, centre, unit, grown);
    Box inStock;
    Box inMesh;
    if (!qnvBoxIntersection::IntersectAlignedAndOrientedBox(m_stockBox, placed, inStock, inMesh))
        return false;
    const Point stockCentre = (m_stockBox.min + m_stockBox.max) * 0.5f;
    // From here on overlap is in stock coordinates, while inMesh stays relative to the mesh box
    // centre, as PrepareSortedTriangles expects.
    const Box overlap = CheckShifted(inStock, stockCentre);
    if (m_debugDraw)
    {
        CheckerDrawing(128.0f / 255.0f, 64.0f / 255.0f, 0.0f)
            .AddBox(CarryAlignedBox(record.frame, CheckShifted(inMesh, centre)), false);
        CheckerDrawing(0.5f, 0.0f, 0.5f).AddBoxEdges(overlap);
        CheckerDrawing(1.0f, 1.0f, 0.0f).AddBoxEdges(m_stockBox);
    }

    const SortedTriangleList* sorted = nullptr;
    SortedTriangleQuery window;
    const cadcam::qnTMesh<float>& mesh =
        PrepareSortedTriangles(stock, record, overlap, inMesh, grown, d, sorted, window);
    if (m_debugDraw)
        CheckerDrawing(0.0f, 1.0f, 0.0f).AddBox(CarryAlignedBox(record.frame, window.searchBox), false);
    {
        const qnvDurationLogger timer("Ardeval::qnvMeshCollisionChecker::AllTrianglesProjectionExcluded");
        if (sorted == nullptr || sorted->triangles.empty())
            return false;
        // The list ascends by key, so its front is the triangle that reaches the region first. If
        // its key is already above the window's maximum, the later ones are too.
        if (SortKey(mesh, sorted->triangles.front(), window.direction) > window.maxProjection)
            return false;
    }
    if (!NoMaterialInBox(stock, overlap))
        return false;

    const std::vector<std::uint32_t>* mask = nullptr;
    if (level.mode != 2 && !record.cells.empty())
    {
        bool any = false;
        for (const DecompositionCell& cell : record.cells)
        {
            const Point axes[3] = {Point(cell.axes[0][0], cell.axes[0][1], cell.axes[0][2]),
                                   Point(cell.axes[1][0], cell.axes[1][1], cell.axes[1][2]),
                                   Point(cell.axes[2][0], cell.axes[2][1], cell.axes[2][2])};
            const OrientedBoxAxesFirst cellBox =
                CarryBox(record.frame, Point(cell.centre[0], cell.centre[1], cell.centre[2]), axes,
                         Point(cell.halfExtents[0] + d, cell.halfExtents[1] + d, cell.halfExtents[2] + d));
            Box cellInOverlap;
            Box cellInCell;
            // The tests are ordered by cost: the aligned bounds reject distant cells before the
            // oriented intersection, and the material query runs last. It covers just the part of
            // the overlap that the grown cell takes up.
            const bool tested =
                BoxesMeet(CornerBounds(cellBox), overlap) &&
                qnvBoxIntersection::IntersectAlignedAndOrientedBox(overlap, cellBox, cellInOverlap, cellInCell) &&
                NoMaterialInBox(stock, CheckShifted(cellInOverlap, (overlap.min + overlap.max) * 0.5f));
            if (m_debugDraw)
                (tested ? CheckerDrawing(0.0f, 1.0f, 1.0f) : CheckerDrawing(1.0f, 1.0f, 128.0f / 255.0f))
                    .AddBox(cellBox, false);
            if (!tested)
                continue;
            // In the mask, 1 leaves a triangle out and 0 keeps it. It is filled at the first
            // surviving cell, so nothing is written when the cells are all rejected. Survivors
            // then clear the entries of their own triangles.
            if (!any)
                m_triangleMask.assign(mesh.GetTriangles().size(), 1u);
            any = true;
            for (std::int32_t k = 0; k < cell.count; ++k)
                m_triangleMask[static_cast<std::size_t>(record.cellTriangles[static_cast<std::size_t>(cell.first + k)])] =
                    0u;
        }
        if (!any)
            return false;
        mask = &m_triangleMask;
    }

    if (m_debugDraw)
    {
        const Point along = MATH::Quaternion<float>::Rotate(
            record.frame.orientation, Point(window.direction[0], window.direction[1], window.direction[2]));
        CheckerDrawing(1.0f, 0.0f, 0.0f).AddLine(overlap.min, overlap.min + along * 10.0f);
    }
    // Has to stay alive across the call below, since the triangle check reports into the query
    // while this scope is open.
    const CollidingChunkScope<qnvCollisionQuery> chunks(query, overlap);
    return CheckTriangles(stock, mesh, sorted, mask, record, level, window, query);
}

// Fills the window that limits the triangle check: the direction of the walk, the field index
// ranges, the search box in mesh coordinates and the range of projections. The returned mesh and
// the list behind sorted belong to the record and must not outlive it.
const cadcam::qnTMesh<float>& qnvMeshCollisionChecker::PrepareSortedTriangles(
    qnvExtFieldWorkpiece& stock, MovingMesh& record, const Box& overlapBox, const Box& regionInMeshBox,
    const Point& grownHalfExtents, float distance, const SortedTriangleList*& sorted, SortedTriangleQuery& window)
{
    const qnvDurationLogger timer("Ardeval::qnvMeshCollisionChecker::PrepareSortedTriangles");
    const cadcam::qnTMesh<float>* mesh = record.mesh.Get();
    sorted = nullptr;
    window.direction[0] = window.direction[1] = window.direction[2] = 0.0f;
    if (qnvEngineDebug::GetInstance()->m_CollisionMeshMode.value == 2)
    {
        if (record.offsetMesh.IsNull())
            MakeOffsetMesh(stock, record, distance);
        mesh = record.offsetMesh.Get();
    }
    else
    {
        sorted = &record.sortedTriangles[static_cast<std::size_t>(
            ChooseSortedTriangleList(regionInMeshBox, grownHalfExtents))];
        std::copy(sorted->direction, sorted->direction + 3, window.direction);
    }

    const qnFieldCoordinateScaling3d scalings = CopyFieldScaling(stock);
    qnFieldCoordinateScaling3d::GetIndexRangesForBox(scalings.x, scalings.y, scalings.z, overlapBox, window.ranges[0],
                                                     window.ranges[1], window.ranges[2]);
    const std::int32_t counts[3] = {scalings.x.count, scalings.y.count, scalings.z.count};
    for (int k = 0; k < 3; ++k)
    {
        // The overlap can reach past the grid, so the ranges are cut to valid indices. With a
        // count of 100, a range of -3 to 120 becomes 0 to 100.
        window.ranges[k].begin = std::max(window.ranges[k].begin, 0);
        window.ranges[k].end = std::min(window.ranges[k].end, counts[k]);
    }
    window.overlapBox = overlapBox;
    const Box& meshBox = record.mesh->GetBoundingBox();
    const Point centre = (meshBox.min + meshBox.max) * 0.5f;
    const Point grow(distance, distance, distance);
    // Grown by the distance, since a triangle outside the overlap can still be within reach of it,
    // then cut to the grown mesh box. On one axis with mesh box 0..10, distance 2 and region 4..7
    // about centre 5, this gives 7..14, and the search box becomes 6.9999..12.0001. The 1e-4
    // margin absorbs rounding.
    const Box region(regionInMeshBox.min + centre - grow, regionInMeshBox.max + centre + grow);
    const Point lo(std::max(region.min.x, meshBox.min.x - distance) - 1e-4f,
                   std::max(region.min.y, meshBox.min.y - distance) - 1e-4f,
                   std::max(region.min.z, meshBox.min.z - distance) - 1e-4f);
    const Point hi(std::min(region.max.x, meshBox.max.x + distance) + 1e-4f,
                   std::min(region.max.y, meshBox.max.y + distance) + 1e-4f,
                   std::min(region.max.z, meshBox.max.z + distance) + 1e-4f);
    window.searchBox = Box(lo, hi);
    if (sorted != nullptr)
    {
        // The extremes start reversed so that the first corner replaces both. With direction -X
        // and x from 7 to 12, the projections run from -12 to -7.
        window.minProjection = 3e38f;
        window.maxProjection = -3e38f;
        for (int c = 0; c < 8; ++c)
        {
            const Point p((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z);
            const float v = window.direction[0] * p.x + window.direction[1] * p.y + window.direction[2] * p.z;
            window.minProjection = std::min(window.minProjection, v);
            window.maxProjection = std::max(window.maxProjection, v);
        }
    }
    else
    {
        window.minProjection = -3e38f;
        window.maxProjection = 3e38f;
    }
    window.distance = distance;
    return *mesh;
}

void qnvMeshCollisionChecker::MakeOffsetMesh(qnvExtFieldWorkpiece& stock, MovingMesh& record, float distance)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    // The lower limit, scaled to the size of the field, keeps the offset above zero even for a
    // safety distance of 0.
    const float offset = std::max(distance, stock.ScaleByFieldMagnitude(1e-4f));
    const float precision = stock.GetPrecision() * static_cast<float>(settings.m_GroupSize.value);
    record.offsetMesh = OffsetMesh(*record.mesh, offset, precision, false, nullptr);
    // A dump beside the engine's other debug files; a failed write is only logged.
    const misc::qnstring path =
        settings.GetLogDirectory() + L"offset.stl" + misc::qnstring(std::to_wstring(m_offsetDumpCounter));
    // Raised before the write, so a failed dump uses up its number as well. The number follows the
    // extension, as in offset.stl0 and offset.stl1.
    ++m_offsetDumpCounter;
    try
    {
        cadcam::WriteMeshToSTLFile(qnFileName(path), *record.offsetMesh, true, false, true);
    }
    catch (const misc::qnException& error)
    {
        QNV_LOG_LINE(error.GetMessage());
    }
    if (settings.m_ShowDebugMessages.value)
        QNV_LOG_LINE(L"offsetMesh->GetTriangles().size()" << L"=" << record.offsetMesh->GetTriangles().size());
}

// Appends to records without clearing them. If chunks were requested, there is one record per
// colliding chunk, and an empty chunk list adds none. Otherwise there is exactly one record with
// chunkId -1, whose point stays at zero unless a collision point was requested.
void qnvMeshCollisionChecker::CollectCollisionRecords(std::vector<MeshCollisionRecord>& records, std::int32_t id,
                                                      const MovingMesh& record, const qnvCollisionQuery& query,
                                                      bool draw)
{
    if (!record.colliding)
        return;
    MeshCollisionRecord r;
    r.meshId = id;
    r.safetyDistance = record.collisionDistance;
    r.levelIndex = record.collisionLevelIndex;
    r.point[0] = r.point[1] = r.point[2] = 0.0f;
    r.chunkId = -1;
    if (!query.GetRequest().wantsCollidingChunks)
    {
        if (query.GetRequest().wantsCollisionPoint)
        {
            const Point& p = query.GetCollisionPoint();
            r.point[0] = p.x;
            r.point[1] = p.y;
            r.point[2] = p.z;
        }
        records.push_back(r);
        return;
    }
    for (const auto& chunk : query.GetCollidingChunks())
    {
        r.point[0] = chunk.second.x;
        r.point[1] = chunk.second.y;
        r.point[2] = chunk.second.z;
        r.chunkId = chunk.first;
        records.push_back(r);
        if (draw)
            CheckerDrawing(1.0f, 0.68f, 0.79f).AddPoint(chunk.second, 10.0f);
    }
}
} // namespace Ardeval
