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
// Run rebuilds a whole mesh from the curves of three axis-aligned families:
// where a chain of one plane crosses a plane of another family is a bridge,
// matched with the crossing of the other plane's chain at the same place of
// the two planes' line; every block of the plane grid is then bounded by one
// loop of chain pieces and bridges, which is triangulated by a loop
// triangulator or by the fixer's own fan.
//
// Errors are misc::qnException with the method name: "planeDist can't be 0"
// (a plane distance not above 1e-12 in Run, of magnitude up to 1e-12 in
// Slice), "too many planes" (more than a crossing code can name),
// "inconsistent linking.." (a chain whose links disagree when directions
// are repaired) and "Can't output starting from ClosedChainStartEnd
// element".
#include <meshtools/qnvOpenMeshTypes.h>

#include <mesh/qnTMesh.h>
#include <misc/qnAutoPointer.h>

#include <cadcam/qn3dPolyLine.h>
#include <cadcam/qnTPoint.h>

#include <boost/container/small_vector.hpp>
#include <boost/unordered_map.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace cadcam
{
template <typename T> class qnTriangleCollector;
template <typename T> class qnOrientedMeshBuilder;
} // namespace cadcam

namespace meshtools
{
class qnLoopTriangulator;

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
    // The crossing field of a chain end and of a closed chain's two ends.
    static constexpr std::uint32_t kChainEnd = 0x7FFFFFFFu;

    // One entry of a plane's chain list: a chain start (crossing kNone), a
    // crossing of another plane (bridge element), a chain end, or one of the
    // two ends of a closed chain (point kNone), which name each other in
    // their bridge field.
    struct ChainElement
    {
        // The start of the segment holding the crossing; the chain's first
        // or last point at its ends.
        std::uint32_t point = kNone;
        // Bits 0-30 the crossed plane, bit 31 set when crossing upwards.
        std::uint32_t crossing = kNone;
        std::uint32_t bridge = kNone;
        // Along the segment, and along the two planes' line.
        double t = 0.0;
        double position = 0.0;
    };
    // A crossing of plane A's chain with plane B, lying in layer C of the
    // third family; matched bridges have A < B and name both elements.
    struct Bridge
    {
        std::uint32_t planeA = kNone;
        std::uint32_t planeB = kNone;
        std::uint32_t planeC = kNone;
        std::uint32_t elementA = kNone;
        std::uint32_t elementB = kNone;
        // Bit q: the loop of the block in quadrant q has been output.
        std::uint32_t visitMask = 0;
    };
    // Per family the layer index of the block: the plane just above it.
    using Block = std::array<std::uint32_t, 3>;
    // A chain crosses a plane of another family mostly twice per pair of
    // planes: such lists live in their table entry, not on the heap.
    using BridgeList = boost::container::small_vector<std::uint32_t, 4>;
    // The bridges of an ordered plane pair, only for pairs that have some:
    // a hash map by open addressing over the entries in the order they came.
    // Keys are mixed before they pick a slot: the pairs of one plane are
    // consecutive numbers.
    // References to lists stay valid until the next new key.
    class BridgeTable
    {
    public:
        using value_type = std::pair<std::uint64_t, BridgeList>;
        using const_iterator = std::vector<value_type>::const_iterator;
        BridgeList& operator[](std::uint64_t key);
        const BridgeList* Find(std::uint64_t key) const;
        void reserve(std::size_t count);
        void clear()
        {
            entries.clear();
            slots.clear();
        }
        void swap(BridgeTable& other)
        {
            entries.swap(other.entries);
            slots.swap(other.slots);
        }
        std::size_t size() const { return entries.size(); }
        const_iterator begin() const { return entries.begin(); }
        const_iterator end() const { return entries.end(); }

    private:
        static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
        void Rehash(std::size_t slotCount);
        std::vector<value_type> entries;
        std::vector<std::uint32_t> slots;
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

    using Result = misc::qnAutoPointer<cadcam::qnTMesh<double>>;
    // The mesh rebuilt from three axis-aligned families `planeDist` apart,
    // in the units of the input; the loops go to the triangulator (a null
    // one throws "Accessing QN_NULL pointer"), or to the fixer's own fan.
    static Result Run(const cadcam::qnTMesh<double>& mesh, double maximumGap, double planeDist,
                      misc::qnAutoPointer<qnLoopTriangulator> triangulator, bool ignoreDirection);
    static Result Run(const cadcam::qnTMesh<double>& mesh, double maximumGap, double planeDist, bool ignoreDirection);

    // The curves of `count` planes `planeDist` apart, the first through
    // `point`, into out[0 .. count-1]; out holds one more (empty) entry per
    // margin plane the slicing added around the mesh.
    static void Slice(const Mesh& mesh, const Point& normal, const Point& point, double planeDist, unsigned count,
                      bool ungap, double maximumGap, bool directed,
                      std::vector<std::vector<cadcam::qn3dPolyLine<double>>>& out);

    // The steps, in the order Run takes them.
    // A family of `count` planes, plane k at offset + k * spacing.
    void AddFamily(const Point& normal, double offset, double spacing, std::uint32_t count);
    // The x, y and z families over the mesh's box, grown by spacing / 2.
    void InitPlanes(const Mesh& mesh, double spacing);
    void SliceMesh(const Mesh& mesh);
    // Closes the planes from firstPlane up to the last `skipped` ones.
    void UngapSlices(std::uint32_t firstPlane, std::uint32_t skipped);
    void FindBestUngappingPair(std::uint32_t plane);
    bool IsTrivialLoop(std::uint32_t plane, std::uint32_t a, std::uint32_t b) const;
    void FixChainingDirection();
    // Frees the edge maps and open-end lists, which only the slicing and the
    // gap closing read.
    void ReleaseSlicingTables();
    // The plane's chains as polylines, ends of open chains first.
    void CollectPolyLines(std::uint32_t plane, std::vector<cadcam::qn3dPolyLine<double>>& out);

    // The chain lists and bridges of every plane, then the matching of the
    // crossings of each plane pair.
    void CreateBridges();
    void ConnectBridges();
    // Both, with the same bridges, elements and matches, but without the
    // bridge table (left empty): Run's way.
    void CreateAndConnectBridges();
    void OutputOpenLoops(qnLoopTriangulator& triangulator);
    void OutputClosedLoops(qnLoopTriangulator& triangulator);
    void OutputAllLoops(qnLoopTriangulator& triangulator);
    void OutputLoop(std::uint32_t plane, std::uint32_t element, const Block& block, qnLoopTriangulator& triangulator);
    void FindLoopsAndOutputMesh(cadcam::qnTriangleCollector<double>& triangles);
    // Its loops, fanned into the builder; FillCollector then gives the mesh.
    void FanLoops(cadcam::qnOrientedMeshBuilder<double>& builder);

    // A corner of a block loop: its point and the two planes it lies on
    // (kNone for the second at a chain point).
    struct FanVertex
    {
        Point position;
        std::uint32_t ids[2];
        // FindLoopsAndOutputMesh's corners at a crossing: its bridge, whose
        // point stands for the position.
        std::uint32_t bridge = kNone;
    };
    // The fan of FindLoopsAndOutputMesh: from a corner whose first and last
    // triangles do not lie on one plane where the polygon allows, switching
    // the apex to the last corner where a triangle would; the polygon is
    // used up.
    static void FanPolygon(std::vector<FanVertex>& polygon, cadcam::qnOrientedMeshBuilder<double>& builder);

    // The block helpers of the loop stage.
    const BridgeList* GetBridges(std::uint32_t a, std::uint32_t b) const;
    std::uint32_t LayerIndex(std::uint32_t family, const Point& p) const;
    Block GetBlockIndicesFromPoint(const Point& p, std::uint32_t plane, bool side) const;
    // (The bridge's block tests are defined here: the loop walks make
    // millions of them.)
    Block GetBlockIndicesFromBridge(std::uint32_t bridge, std::uint32_t quadrant) const
    {
        const Bridge& b = bridges[bridge];
        const std::uint32_t fa = planes[b.planeA].family, fb = planes[b.planeB].family;
        Block block;
        block[fa] = b.planeA + ((quadrant >> 1) & 1u);
        block[fb] = b.planeB + (quadrant & 1u);
        block[3 - fa - fb] = b.planeC;
        return block;
    }
    bool PointTouchesBlock(const Point& p, std::uint32_t plane, const Block& block) const;
    bool TouchesBlock(std::uint32_t bridge, const Block& block) const
    {
        const Bridge& b = bridges[bridge];
        std::uint32_t ea = 0, eb = 0;
        CompareEntries(planes[b.planeA].family, planes[b.planeB].family, ea, eb);
        return (block[ea] == b.planeA || block[ea] == b.planeA + 1) &&
               (block[eb] == b.planeB || block[eb] == b.planeB + 1) && block[3 - ea - eb] == b.planeC;
    }
    std::uint32_t GetVisitBlockIndex(std::uint32_t bridge, const Block& block) const
    {
        const Bridge& b = bridges[bridge];
        std::uint32_t ea = 0, eb = 0;
        CompareEntries(planes[b.planeA].family, planes[b.planeB].family, ea, eb);
        return 2u * (block[ea] != b.planeA ? 1u : 0u) + (block[eb] != b.planeB ? 1u : 0u);
    }
    std::uint32_t GetBridgeVisitMask(std::uint32_t bridge, const Block& block) const
    {
        return 1u << GetVisitBlockIndex(bridge, block);
    }
    void MarkBridgeVisited(std::uint32_t bridge, const Block& block)
    {
        bridges[bridge].visitMask |= GetBridgeVisitMask(bridge, block);
    }
    bool WasBridgeVisited(std::uint32_t bridge, const Block& block) const
    {
        return (bridges[bridge].visitMask & GetBridgeVisitMask(bridge, block)) != 0u;
    }
    bool MarkBlockVisited(std::uint32_t bridge, const Block& block)
    {
        if (WasBridgeVisited(bridge, block))
            return false;
        MarkBridgeVisited(bridge, block);
        return true;
    }
    bool IsDirectionForward(std::uint32_t plane, std::uint32_t element, const Block& block) const;
    std::uint32_t GetNextElement(std::uint32_t plane, std::uint32_t element, bool forward) const;
    std::uint32_t GetEdgeInt(std::uint32_t plane, std::uint32_t element, bool forward) const;
    void SwitchOverBridge(std::uint32_t& plane, std::uint32_t& element) const;
    void OutputEdgeInt(std::uint32_t plane, std::uint32_t point, qnLoopTriangulator& triangulator) const;
    void OutputBridge(std::uint32_t bridge, qnLoopTriangulator& triangulator) const;
    Point BridgePoint(std::uint32_t bridge) const;

    static bool IsBridgeElement(const ChainElement& e) { return e.crossing != kNone && e.crossing != kChainEnd; }
    static bool IsClosedChainEnd(const ChainElement& e) { return e.point == kNone; }
    static bool IsChainStartOrEnd(const ChainElement& e) { return e.point != kNone && !IsBridgeElement(e); }
    static std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) { return (std::uint64_t(a) << 32) | b; }

    void InitVisit(std::size_t count);
    void ResetVisited();
    void Visit(std::uint32_t i);
    bool WasVisited(std::uint32_t i) const;

    std::vector<PlaneFamily> families;
    std::vector<Plane> planes;
    std::vector<Bridge> bridges;
    BridgeTable bridgeTable;
    UngapQueue queue;
    std::vector<std::uint32_t> visitStamps;
    std::uint32_t visitStamp = 0;
    double maximumGap2 = 0.0;
    double sumOfSquaredSpacings = 0.0;
    bool undirected = false;

private:
    // The block entries a bridge is compared with: A's family when it is 0,
    // else 1 for A and 2 for B (matched bridges have A below B).
    static void CompareEntries(std::uint32_t familyA, std::uint32_t familyB, std::uint32_t& entryA,
                               std::uint32_t& entryB)
    {
        entryA = familyA == 0 ? 0u : 1u;
        entryB = familyA == 0 ? familyB : 2u;
    }
    // The bridges of every plane pair: ids[first .. first + count) by key,
    // the groups in key order.
    struct BridgeGroup
    {
        std::uint64_t key;
        std::uint32_t first;
        std::uint32_t count;
    };
    struct BridgeLists
    {
        std::vector<std::uint32_t> ids;
        std::vector<BridgeGroup> groups;
    };
    struct BridgeSpan
    {
        std::uint64_t key;
        const std::uint32_t* ids;
        std::uint32_t count;
    };
    // CreateBridges without the table; positions and crossingPoints, if
    // given, receive each bridge's position along its planes' line and its
    // BridgePoint.
    void CollectBridges(BridgeLists& lists, std::vector<double>* positions, std::vector<Point>* crossingPoints);
    // ConnectBridges on the lists (f, k) f < k and (k, f), the latter keyed
    // by (f, k).
    void MatchBridges(std::vector<BridgeSpan>& lower, std::vector<BridgeSpan>& upper,
                      const std::vector<double>& positions);
    static Result RunWith(const cadcam::qnTMesh<double>& mesh, double maximumGap, double planeDist,
                          qnLoopTriangulator* triangulator, bool ignoreDirection);
    void Unqueue(Plane& plane);
    // What OutputLoop has handed the triangulator of the current loop.
    void CountLoopPoint(const Point& p) const;
    bool LoopCanClose() const { return loopPoints >= 3 && loopDistinct >= 2; }
    void EndOrDropLoop(qnLoopTriangulator& triangulator) const;
    mutable std::size_t loopPoints = 0;
    mutable std::size_t loopDistinct = 0;
    mutable Point loopLast;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> loopPassed;
    // BridgePoint of every bridge, by CreateAndConnectBridges (CreateBridges
    // leaves it empty): FanLoops reads it instead of an element and two points.
    std::vector<Point> bridgePoints;
    std::uint32_t LayerOf(const PlaneFamily& family, const Point& p) const;
};
} // namespace meshtools
