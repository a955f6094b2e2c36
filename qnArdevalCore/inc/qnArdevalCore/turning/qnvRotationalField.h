#pragma once
// The stock model of turning: the material of a body of revolution, held in
// the half plane through its axis (x axial, y radius) by two crossing 1-D
// dexel fields. radialNails has one nail per axial grid position, running
// in radius (its heights are radii); axialNails one per radial grid
// position, running along the axis (its heights are axial coordinates).
// Heights are relative to each field's base offset.
//
// A new field is full and clipped at radius 0: no material lies below
// radius 0 in either field. Every operation here that changes nails marks
// their groups in the field's group table; cutting code marks the groups of
// the nails it changes (MarkNailChanged), and the next read of a marked
// group refreshes its free-interval cache. The only error raised is the
// index check of GetNail, "Index for 1d-dexelfield is out of range!",
// before anything changes; a radial grid whose radius-0 index lies beyond
// its last nail therefore makes construction fail with it.
//
// No locks: writers of nails work on disjoint nails or are serialised by
// their callers; the changed bytes are plain bytes.
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <cadcam/qnBoundingBox.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Brenvik
{
class BuildCubeTrianglesEdgeList;
class BuildCubeTrianglesTriangleList;
} // namespace Brenvik

namespace Ardeval
{
class qnvTDexelField1d;
struct CellEdgePoint;
struct qnvTurningTriangle;
struct qnvTriangleCutContext;
struct qnvPolygonScanLists;
struct qnvSpanContext;

// Sorted, disjoint {begin, end} pairs of one coordinate.
using qnvIntervalList = std::vector<std::pair<float, float>>;

// The grid of a 1-D field's nail positions.
struct qnvTField1d
{
    ArdevalUtil::qnFieldCoordinateScaling scaling;
    // Added to every height of every nail to give the coordinate along the nail.
    float baseOffset = 0.0f;
};

// The extent of a full nail: an entry at min with normal (0, 0, -1) and an
// exit at max with normal (0, 0, 1), nothing else (exact comparisons).
struct qnvDexelfield_BoundedInitPolicy
{
    float min = 0.0f;
    float max = 0.0f;

    bool IsInitialNail(const qnvSurfaceElementList& nail) const;
    // Empties the nail and gives it the two plain elements of a full nail.
    void MakeInitialNail(qnvSurfaceElementList& nail) const;
    // Sizes the field's nail array to its scaling's count, allocates the
    // missing nails and makes every nail that is not full full; all groups
    // of the field become stale.
    void ApplyToNails(qnvTDexelField1d& field) const;
};

// The nails of a 1-D field grouped for change tracking: group g holds the
// nails g x groupSize onward. Each group caches the free stretches of the
// nail direction (the full float range minus the material of each of its
// nails); changed = 1 marks the cache stale. Queries refresh the stale
// groups they read, so a table belongs to one thread at a time.
class GroupTable
{
public:
    using Nails = std::vector<std::unique_ptr<qnvSurfaceElementList>>;

    struct Group
    {
        // Filled by no operation; they refer to objects without owning them.
        std::vector<const void*> firstReferences;
        std::vector<const void*> secondReferences;
        qnvIntervalList freeIntervals;
        std::uint8_t changed = 1;
    };

    // groupSize from the setting "GroupSize"; 0 or less is read as 1.
    GroupTable(const ArdevalUtil::qnFieldCoordinateScaling& scaling, float baseOffset, const Nails* nails);
    GroupTable(const ArdevalUtil::qnFieldCoordinateScaling& scaling, float baseOffset, const Nails* nails,
               std::int32_t groupSize);

    // Marks the group of nail k; a nail outside the field is ignored.
    void MarkNailChanged(std::int64_t k)
    {
        if (k >= 0 && k < scaling.count)
            groups[static_cast<std::size_t>(k / groupSize)].changed = 1;
    }
    void MarkAllChanged();
    // The group with its cache refreshed first when it is stale.
    const Group& GetCurrentGroup(std::int32_t g);
    // Whether every group holding a nail whose position lies in [min.x,
    // max.x] (box in the field's order: grid coordinate x, nail coordinate
    // y) contains [min.y, max.y] in its free list by the containment rule of
    // ContainsRange. Conservative: true only where the nails are free.
    bool IsBoxFree(const cadcam::qn2dBoundingBox<float>& box);
    // The coarser range query: every group from floor(floor((a0 - origin) /
    // spacing) / groupSize) to ceil(ceil((a1 - origin) / spacing) /
    // groupSize) (clamped to the table) contains [b0, b1].
    bool IsRangeFree(float a0, float b0, float a1, float b1);

    ArdevalUtil::qnFieldCoordinateScaling scaling;
    std::int32_t groupSize = 1;
    std::int32_t groupCount = 0;
    float groupLength = 0.0f;
    float coveredLength = 0.0f;
    float baseOffset = 0.0f;
    std::vector<Group> groups;
    const Nails* nails = nullptr;
    // Nails read by refreshes, for diagnostics.
    std::uint64_t refreshedNails = 0;
};

// One line of nails: nail k at scaling.origin + k x scaling.spacing. Owns
// its nails and its group table.
class qnvTDexelField1d : public qnvTField1d
{
public:
    using Nails = GroupTable::Nails;

    // Full nails of extent `range`; a negative count throws misc::qnException.
    qnvTDexelField1d(const ArdevalUtil::qnFieldCoordinateScaling& scaling, float baseOffset,
                     const qnvDexelfield_BoundedInitPolicy& range);
    ~qnvTDexelField1d();
    qnvTDexelField1d(const qnvTDexelField1d&) = delete;
    qnvTDexelField1d& operator=(const qnvTDexelField1d&) = delete;

    // 0 <= k < count, else "Index for 1d-dexelfield is out of range!".
    qnvSurfaceElementList& GetNail(std::int64_t k);
    const qnvSurfaceElementList& GetNail(std::int64_t k) const;
    std::int32_t GetCount() const { return scaling.count; }

    // Empties every nail; the nails stay allocated.
    void ClearNails();

    // For the nails whose position lies in [box.min.x, box.max.x] (box in
    // the field's order: grid coordinate x, nail coordinate y): the free
    // list gets the stretches of the nail direction where none of them has
    // material, the uncovered list the stretches of the grid coordinate they
    // do not cover (each nail covering one spacing onward). Unclipped; no
    // nail in range leaves both lists full.
    void GetFreeIntervals(const cadcam::qn2dBoundingBox<float>& box, qnvIntervalList& freeList,
                          qnvIntervalList& uncoveredList) const;

    // The mesh road's kernels on one face triangle of a prism (turning
    // system; qnvTurningPrismSubtraction.h): on radialNails the triangle
    // sliced by the plane of every nail, on axialNails its (x, radius)
    // shadow scanned over the nail radii, split at y = 0 after a turn about
    // the axis (the triangle is turned in place). True when a nail changed
    // (check-only: when the triangle touches material).
    bool SubtractTriangleAxialGrid(const qnvTurningTriangle& triangle, const qnvTriangleCutContext& context);
    bool SubtractTriangleRadialGrid(qnvTurningTriangle& triangle, const qnvTriangleCutContext& context,
                                    qnvPolygonScanLists& lists);
    // The pieces of a triangle crossing y = 0, Q on the plane / P alone on its side.
    bool SplitTriangleInTwo(const cadcam::qnTPoint3d<float>& P, const cadcam::qnTPoint3d<float>& Q,
                            const cadcam::qnTPoint3d<float>& R, qnvSpanContext& span, qnvPolygonScanLists& lists);
    bool SplitTriangleInThree(const cadcam::qnTPoint3d<float>& P, const cadcam::qnTPoint3d<float>& Q,
                              const cadcam::qnTPoint3d<float>& R, qnvSpanContext& span, qnvPolygonScanLists& lists);
    bool ScanTriangleRadialGrid(const cadcam::qnTPoint3d<float>& a, const cadcam::qnTPoint3d<float>& b,
                                const cadcam::qnTPoint3d<float>& c, qnvSpanContext& span, qnvPolygonScanLists& lists);

    // Called on radialNails: appends the crossing points of cell (i, j)
    // between radial nails i, i + 1 and axial nails j, j + 1 in
    // counter-clockwise order (qnvCellPointPairing.h).
    void CollectCellEdgePoints(const qnvTDexelField1d& axialNails, int i, int j,
                               std::vector<CellEdgePoint>& queue) const;

    Nails nails;
    std::unique_ptr<GroupTable> groupTable;
    qnvDexelfield_BoundedInitPolicy policy;
};

class qnvRotationalField
{
public:
    // Both fields full over their grids' extents, then clipped at radius 0.
    qnvRotationalField(const ArdevalUtil::qnFieldCoordinateScaling& axialScaling, float radialNailsBaseOffset,
                       const ArdevalUtil::qnFieldCoordinateScaling& radialScaling, float axialNailsBaseOffset);
    qnvRotationalField(const qnvRotationalField&) = delete;
    qnvRotationalField& operator=(const qnvRotationalField&) = delete;

    // (axial scaling, radial scaling): those of radialNails and axialNails.
    std::pair<ArdevalUtil::qnFieldCoordinateScaling, ArdevalUtil::qnFieldCoordinateScaling> GetScalings() const;
    // The box {min axial, min radius, max axial, max radius} of all material;
    // the empty box for a field without material.
    cadcam::qn2dBoundingBox<float> ComputeMaterialBox() const;
    // Removes all material below radius 0: the axialNails at or below radius
    // 0 are emptied, the radialNails clipped from below at radius 0.
    void ClipToPositiveRadius();
    // Empties every nail of both fields.
    void ClearNails();
    // With "HealTurning" on, heals the crossings of the two fields over all
    // their nails (qnvRotationalCrossingHeal.h); nothing otherwise.
    void HealIfEnabled();
    // The profile triangulated in the plane through the axis (world Z, X at
    // Y = 0) over the window {beginX, endX, beginZ, endZ} of nail indices,
    // into the lists, which are emptied first.
    void Triangulate(const std::array<std::int32_t, 4>& window, std::uint32_t colour, float smoothness,
                     Brenvik::BuildCubeTrianglesEdgeList& edges, Brenvik::BuildCubeTrianglesTriangleList& triangles);

    std::unique_ptr<qnvTDexelField1d> radialNails;
    std::unique_ptr<qnvTDexelField1d> axialNails;
    // The extent of the two grids, {minAxial, minRadius, maxAxial, maxRadius}.
    cadcam::qn2dBoundingBox<float> profileBox;
};
} // namespace Ardeval
