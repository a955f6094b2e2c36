#pragma once
// Cuts a triangle mesh with families of parallel planes and closes the open
// ends of the cut curves inside each plane ("ungapping"): Slice returns the
// curves of the requested planes of one family as 3D polylines.
//
// The mesh is cut edge by edge: an edge whose end points lie in different
// layers (a point's layer is the lowest plane on or above it) gives one cut
// point per plane it crosses, and the points are linked through the faces
// into chains (prev and next in the faces' orientation). Ungapping joins
// chain ends nearest first, up to the maximum gap (or, for points it
// inserted itself, up to the plane spacings), but never into a loop of zero
// area; a join is carried into the planes of the other families it crosses.
//
// The block loops and bridges that rebuild a closed mesh from the curves
// continue from the members below (bridges, bridge table, chain elements),
// which the slicing leaves empty.
//
// Errors are misc::qnException with the method name: "planeDist can't be 0"
// (a plane distance of magnitude up to 1e-12) and "inconsistent linking.."
// (a chain whose links disagree when directions are repaired).
#include <meshtools/qnvOpenMeshTypes.h>

#include <cadcam/qn3dPolyLine.h>
#include <cadcam/qnTPoint.h>

#include <boost/unordered_map.hpp>

#include <cstdint>
#include <map>
#include <vector>

namespace meshtools
{
class qnMeshGapByPlaneSliceFixer
{
public:
    using Point = cadcam::qnTPoint3d<double>;
    using Mesh = Ardeval::qnvOpenMesh;
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // The edge code of a point gap closing inserted.
    static constexpr std::uint32_t kInserted = 0xFFFFFFFFu;
    static constexpr std::uint32_t kUpwards = 0x80000000u;

    struct SlicePoint
    {
        Point position;
        std::uint32_t prev = kNone;
        std::uint32_t next = kNone;
        // Bits 0-30 the mesh edge, bit 31 set when its first halfedge runs
        // to the higher layer; kInserted for an inserted point.
        std::uint32_t edgeCode = kInserted;
    };
    // Filled by the block-loop stage.
    struct ChainElement
    {
        std::uint32_t point = kNone;
        std::uint32_t bridge = kNone;
    };
    struct Bridge
    {
        std::uint32_t plane[2] = {kNone, kNone};
        std::uint32_t point[2] = {kNone, kNone};
    };
    // Squared gap length to plane; equal keys keep their insertion order.
    using UngapQueue = std::multimap<double, std::uint32_t>;

    struct PlaneFamily
    {
        std::uint32_t firstPlane = 0;
        std::uint32_t planeCount = 0;
        // As given, not normalised.
        Point normal;
        double offset = 0.0;
        double spacing = 1.0;
        std::vector<std::uint32_t> vertexLayers;
    };

    struct Plane
    {
        std::uint32_t family = 0;
        Point normal;
        double distance = 0.0;
        std::vector<SlicePoint> points;
        boost::unordered_map<std::uint32_t, std::uint32_t> edgeMap;
        std::vector<std::uint32_t> openEnds;
        std::uint32_t bestPair[2] = {kNone, kNone};
        bool queued = false;
        UngapQueue::iterator queueEntry;
        std::vector<ChainElement> elements;
    };

    qnMeshGapByPlaneSliceFixer() = default;
    qnMeshGapByPlaneSliceFixer(const qnMeshGapByPlaneSliceFixer& other);
    qnMeshGapByPlaneSliceFixer& operator=(const qnMeshGapByPlaneSliceFixer& other);

    // The curves of `count` planes `planeDist` apart, the first through
    // `point`, into out[0 .. count-1]; out holds one more (empty) entry per
    // margin plane the slicing added around the mesh.
    static void Slice(const Mesh& mesh, const Point& normal, const Point& point, double planeDist, unsigned count,
                      bool ungap, double maximumGap, bool directed,
                      std::vector<std::vector<cadcam::qn3dPolyLine<double>>>& out);

    // The steps, in the order the slicing runs them.
    // A family of `count` planes, plane k at offset + k * spacing.
    void AddFamily(const Point& normal, double offset, double spacing, std::uint32_t count);
    void SliceMesh(const Mesh& mesh);
    // Closes the planes from firstPlane up to the last `skipped` ones.
    void UngapSlices(std::uint32_t firstPlane, std::uint32_t skipped);
    void FindBestUngappingPair(std::uint32_t plane);
    bool IsTrivialLoop(std::uint32_t plane, std::uint32_t a, std::uint32_t b) const;
    void FixChainingDirection();
    // The plane's chains as polylines, ends of open chains first.
    void CollectPolyLines(std::uint32_t plane, std::vector<cadcam::qn3dPolyLine<double>>& out);

    void InitVisit(std::size_t count);
    void ResetVisited();
    void Visit(std::uint32_t i);
    bool WasVisited(std::uint32_t i) const;

    std::vector<PlaneFamily> families;
    std::vector<Plane> planes;
    std::vector<Bridge> bridges;
    std::vector<std::vector<std::uint32_t>> bridgeTable;
    UngapQueue queue;
    std::vector<std::uint32_t> visitStamps;
    std::uint32_t visitStamp = 0;
    double maximumGap2 = 0.0;
    double sumOfSquaredSpacings = 0.0;
    bool undirected = false;

private:
    void Unqueue(Plane& plane);
    std::uint32_t LayerOf(const PlaneFamily& family, const Point& p) const;
};
} // namespace meshtools
