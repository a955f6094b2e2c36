#pragma once
// Whether one triangle of a collision mesh, placed in world coordinates,
// touches the material of the three-direction stock within a safety
// distance. Each nail direction is tested in its own nail frame (a, b along
// the grid, c along the nails), installed in the query so that contacts are
// reported in world coordinates. The projection test (modes 0 and 2) walks
// the nails under the triangle's footprint (and one column and row beyond it
// where the safety distance reaches) and asks whether the plane band
// [c - s, c + s] at the nail meets material; the distance test (mode 1)
// measures every material interval near the triangle against it and
// records nothing. The region test measures the intervals of pre-selected
// nails, after rejecting the whole triangle by the region box and whole
// blocks of the single-core intersection structure's nail groups by their
// material boxes. Per nail the intervals are found by binary search; the
// tests stop once the query has what it asked for. Stateless; a call writes
// only the query (and brings the groups' lazy summaries up to date).
#include <qnArdevalCore/collision/qnvCollisionQuery.h>

#include <qnArdevalGeom/RangeI.h>

#include <cadcam/qnBoundingBox.h>
#include <cadcam/qnTPoint.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvListSurface;
class qnvRotationalField;
struct qnvPolygonScanLists;

class qnvTriangleCollisionChecker
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    using Box = cadcam::qn3dBoundingBox<float>;

    struct Triangle
    {
        Point p[3];
    };
    struct Parameters
    {
        // Never negative.
        float safetyDistance = 0.0f;
        // "ExtendCollisionMeshTriangles": also test the nails just beyond the footprint.
        bool extendTriangles = true;
        // "CollisionMeshMode": 0 and 2 projection, 1 distance; others throw.
        int mode = 0;
    };
    // Nail index ranges per world axis and the box whose extent along the
    // nails bounds the band tested.
    struct Region
    {
        RangeI ranges[3] = {RangeI::Full(), RangeI::Full(), RangeI::Full()};
        Box box{Point(-3e38f, -3e38f, -3e38f), Point(3e38f, 3e38f, 3e38f)};
    };

    // A nail (i, j) or a block (bi, bj) of one direction's grid.
    using GridKey = std::pair<int, int>;
    struct GridKeyHash
    {
        std::size_t operator()(const GridKey& k) const
        {
            return std::hash<std::uint64_t>()((std::uint64_t(std::uint32_t(k.first)) << 32) |
                                              std::uint32_t(k.second));
        }
    };
    using NailSet = std::unordered_set<GridKey, GridKeyHash>;
    // Per block of the direction's single-core intersection structure, the
    // nails to test.
    using CandidateBlocks = std::unordered_map<GridKey, NailSet, GridKeyHash>;

    // Directions z, y, x; stops after a contact once the query is satisfied.
    static bool CheckIsColliding(const Triangle& triangle, const qnvExtFieldWorkpiece& stock, const Region& region,
                                 const Parameters& parameters, qnvCollisionQuery& query);
    // The triangle in nail coordinates; ranges along the grid's i and j.
    // An unknown mode throws "Unknown mode in
    // qnvTriangleCollisionChecker::CheckIsCollidingOneDir!".
    static bool CheckIsCollidingOneDir(const Triangle& nailTriangle, const qnvListSurface& surface,
                                       const RangeI (&ranges)[2], float lower, float upper,
                                       const Parameters& parameters, qnvCollisionQuery& query);

    // Candidate blocks indexed by nail direction (x, y, z). A true safety
    // distance: an interval counts when it comes within it of the triangle.
    // The first direction with contact ends the test. The stock is not const
    // because the block summaries are recomputed when marked.
    static bool CheckIsCollidingInRegion(const Triangle& triangle, qnvExtFieldWorkpiece& stock,
                                         const CandidateBlocks (&blocks)[3], const Region& region,
                                         const Parameters& parameters, qnvCollisionQuery& query);

    // The turning stock's tests: the safety distance and the minimum radius
    // of the axis test.
    struct RotationalContext
    {
        float safetyDistance = 0.0f;
        float tolerance = 0.0f;
    };
    // The triangle (world) revolved about world axis `axis` against the
    // rotational field (qnvRotationalTriangleTests.h): the radial nails'
    // slices, then, unless they touched and the query is satisfied, the
    // axial nails near the axis. The query's nail system is the permuted
    // frame during the tests and is restored after them.
    static bool CheckIsCollidingRotational(const Triangle& triangle, qnvRotationalField& field,
                                           const RotationalContext& context, qnvPolygonScanLists& extra, int axis,
                                           qnvCollisionQuery& query);

    // The triangle's box grown by the distance on all sides.
    static Box GetInflatedTriangleBox(const Triangle& triangle, float distance);
};
} // namespace Ardeval
