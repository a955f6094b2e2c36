#pragma once
// The numbering of a marching cell of the three-direction stock and the
// lookups built on it. Axes: 0 x, 1 y, 2 z. Faces 0..5: z minimum, x minimum,
// y minimum, z maximum, x maximum, y maximum (f and f + 3 are opposite).
// Edges 0..11: 0-3 along z, 4-7 along x, 8-11 along y. There is no corner
// numbering. The tables are constants; their consistency (each edge in its
// two faces and once in each of their walks, each walk one loop around its
// face, the side table matching the face-plane coordinates) is what the
// cycle code relies on.
//
// CubeTopology joins the edge vertices of one cell into closed cycles: it
// checks that every face's vertices alternate between entering and leaving
// material along the face's walk, pairs the vertices of each face (by
// minimum cost, or by the point matcher while PrototypeMatching is on) and
// walks the pairs from face to face. A cycle runs so that it leaves each
// vertex through the face its in/out flag names. buildCycles answers false
// when the faces disagree or a walk cannot be finished (with error traces
// while verbose is set); it allocates one block for all its maps.
//
// The same topology places the feature vertex of a face between two edge
// vertices whose tangents meet (codes: 0 none, 1 inside the cell, 2 from a
// fall-back, 3 as 2 with both vertices on one edge and of one colour), and
// the fan centre of a cycle: the least-squares point of its edge vertices'
// tangent planes, or for a corner of three feature vertices the meeting point
// of three planes. Faces 3, 4 and 5 are computed as faces 0, 1 and 2 of the
// neighbouring cell, so that both cells of a face place the same point.
//
// A topology belongs to one builder and one thread at a time (the point
// matcher's workspace it owns is changed by every pairing).
#include <Brenvik/RefCounted.h>
#include <Brenvik/qnEdgeVertexConstRef.h>
#include <qnArdevalCore/rendering/qnvPointMatchingRecord.h>
#include <qnArdevalCore/triangulation/EdgeVertexClassifier.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace Ardeval
{
class qnvMoveListView;
namespace qnvNailNeighbours
{
class NailLinks;
}
} // namespace Ardeval

namespace Brenvik
{
using CubeFace = int;
using CubeEdge = int;

// The edge number of a vertex that lies on no cube edge (a marked vertex).
constexpr CubeEdge kMarkedEdge = 99;

// The axis normal to each face.
constexpr int faceAxis[6] = {2, 0, 1, 2, 0, 1};

// First faces of the edges, then second faces: the other face of edge e is
// entry e + 12 when entry e is the one at hand.
constexpr int edgeFaces[24] = {1, 2, 4, 5, 2, 0, 5, 3, 0, 1, 3, 4,
                               2, 4, 5, 1, 0, 5, 3, 2, 1, 3, 4, 0};
constexpr const int* edgeFirstFace = edgeFaces;
constexpr const int* edgeSecondFace = edgeFaces + 12;

// The walk once around each face: two forward edges (vertices in increasing
// order along the edge), then two backward ones, from the face's
// (u minimum, v minimum) corner.
constexpr int faceEdges[24] = {8, 5, 11, 4, 0, 9, 3, 8, 4, 1, 7, 0, 9, 6, 10, 7, 1, 10, 2, 11, 5, 2, 6, 3};
// Bit e is set for the forward edges e of each face.
constexpr int forwardEdgeMask[6] = {0x120, 0x201, 0x012, 0x240, 0x402, 0x024};

// The edge on each side of each face square, face by face: side 0 is
// v minimum, 1 u maximum, 2 v maximum, 3 u minimum.
constexpr int faceSideEdges[24] = {4, 11, 5, 8, 8, 3, 9, 0, 4, 1, 7, 0, 7, 10, 6, 9, 11, 2, 10, 1, 5, 2, 6, 3};

// The edge an edge becomes when the cell is reflected across the plane
// normal to the axis of the row.
constexpr int edgeMirror[3][12] = {{1, 0, 3, 2, 4, 5, 6, 7, 11, 10, 9, 8},
                                   {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11},
                                   {0, 1, 2, 3, 7, 6, 5, 4, 9, 8, 11, 10}};

// An axis-aligned cell box; copied into every cycle built for the cell.
struct CellBox
{
    std::uint64_t dimension = 3;
    float min[3] = {0.0f, 0.0f, 0.0f};
    float max[3] = {0.0f, 0.0f, 0.0f};

    // Bounds inclusive; a scale other than 1 tests the box scaled about its middle.
    bool contains(const float point[3], float scale = 1.0f) const;
    // In place: each axis interval scaled about its midpoint.
    void scaled(float scale);
    // The largest side; minus infinity without dimensions.
    float maxExtent() const;
};

class Cube
{
public:
    // The face holding both edges. Edges that share no face give 0 (and a
    // debug line while ShowDebugMessages is on).
    static std::int16_t getFace(CubeEdge edgeA, CubeEdge edgeB);
    // The face across the edge from the given one.
    static CubeFace getOtherFace(CubeEdge edge, CubeFace face)
    {
        return edgeFirstFace[edge] == face ? edgeSecondFace[edge] : edgeFirstFace[edge];
    }
    // The face through which a cycle leaves a vertex with this in/out flag.
    static CubeFace getFaceOfEdgeVertex(CubeEdge edge, bool entry)
    {
        return entry ? edgeFirstFace[edge] : edgeSecondFace[edge];
    }
};

class Cycle;
using VertexRef = Ardeval::qnEdgeVertexConstRef;
// The edge vertices of a cell per cube edge, each list in increasing
// coordinate along its edge.
using EdgeVertexLists = std::array<std::vector<VertexRef>, 12>;
using CycleList = std::list<Cycle>;

// One pairing entry of a face: key vertex, its partner (vertex table indices).
struct FaceEdgeNode
{
    FaceEdgeNode* next;
    std::uint32_t key;
    std::uint32_t partner;
};

// The pairs of one face: a circular list after the sentinel `end`, in the
// edge order of the key vertices, and per vertex index the node keyed by it
// (the sentinel when absent).
struct FaceEdgesMap
{
    FaceEdgesMap() = default;
    FaceEdgesMap(const FaceEdgesMap&) = delete;
    FaceEdgesMap& operator=(const FaceEdgesMap&) = delete;

    FaceEdgeNode end{&end, 0u, 0u};
    std::size_t count = 0;
    FaceEdgeNode** slots = nullptr;

    const FaceEdgeNode* Find(std::uint32_t key) const { return slots[key] == &end ? nullptr : slots[key]; }
    const FaceEdgeNode* First() const { return end.next == &end ? nullptr : end.next; }
    bool Empty() const { return count == 0; }
    void Remove(std::uint32_t key);
};

// What one buildCycles call pairs with: the distinct vertices of the cell
// (sorted by address, then edge; the first reference of each vertex kept)
// and the six face maps, all in one block.
class FaceEdgesWorkspace
{
public:
    FaceEdgesWorkspace() = default;
    ~FaceEdgesWorkspace();
    FaceEdgesWorkspace(const FaceEdgesWorkspace&) = delete;
    FaceEdgesWorkspace& operator=(const FaceEdgesWorkspace&) = delete;

    std::size_t VertexCount() const { return vertexCount; }
    const VertexRef& Vertex(std::uint32_t index) const { return *vertexTable[index]; }
    // The index of the vertex at that address.
    std::uint32_t IndexOf(const Ardeval::qnvNailPoint* vertex) const;

    const VertexRef** vertexTable = nullptr;
    std::size_t vertexCount = 0;
    FaceEdgesMap maps[6];

    // Scratch of the pairing: one face's sequence, entries and match records.
    VertexRef* sequence = nullptr;
    std::size_t sequenceConstructed = 0;
    std::uint32_t* entries = nullptr;
    Ardeval::qnvMatchingPoint* matchPoints = nullptr;
    std::int32_t* partners = nullptr;
    FaceEdgeNode* nodes = nullptr;
    std::size_t nodesUsed = 0;
    std::size_t nodeCapacity = 0;

private:
    friend class CubeTopology;
    std::unique_ptr<unsigned char[]> m_block;
};

class CubeTopology : public RefCounted
{
public:
    // A plane a x + b y + c z + d = 0.
    struct Plane
    {
        double n[3];
        double d;
    };

    CubeTopology();
    ~CubeTopology() override;
    CubeTopology(const CubeTopology&) = delete;
    CubeTopology& operator=(const CubeTopology&) = delete;

    // The cycles of the cell into `cycles` (cleared first), each with the tag
    // and the box. cacheable is only ever cleared: by a face of exactly four
    // vertices. The move list may be null.
    bool buildCycles(const CellBox& box, const EdgeVertexLists& edgeLists, CycleList& cycles, bool& cacheable,
                     Ardeval::qnvMoveListView* moves, std::uint64_t tag);
    bool checkFaces(const EdgeVertexLists& edgeLists, std::size_t (&faceCounts)[6], bool& cacheable) const;
    void buildFaceEdgesMaps(FaceEdgesWorkspace& workspace, const EdgeVertexLists& edgeLists,
                            const std::size_t (&faceCounts)[6], const CellBox& box,
                            Ardeval::qnvNailNeighbours::NailLinks& links, Ardeval::qnvMoveListView* moves) const;

    int computeFeatureVertex(const CellBox& box, CubeFace face, const VertexRef& refA, const VertexRef& refB,
                             float (&point)[3], std::uint64_t chainArg, bool sameSurfaceCheck,
                             float cosLimit) const;
    // Centre and normal always hold the mean point and normal of the cycle
    // when it is not empty, also on false.
    bool findFanCenter(const CellBox& box, const Cycle& cycle, float (&centre)[3], float (&normal)[3]);
    bool findCornerFanCenter(const CellBox& box, const Cycle& cycle, float (&centre)[3],
                             float (&normal)[3]) const;
    // The largest plane residual at the solution, or +infinity for a
    // singular system (the point untouched).
    static double solvePlaneLeastSquares(const Plane* planes, std::size_t count, double (&point)[3]);

    Ardeval::qnvNailNeighbours::NailLinks& GetLinks() { return *links; }
    // Calls of buildCycles so far.
    std::uint64_t GetBuildCount() const { return m_buildCount; }

    bool verbose = false;
    Ardeval::EdgeVertexClassifier classifier;
    std::unique_ptr<Ardeval::qnvNailNeighbours::NailLinks> links;

private:
    bool walkCycles(FaceEdgesWorkspace& workspace, const CellBox& box, CycleList& cycles,
                    std::uint64_t tag) const;

    std::vector<Plane> m_planes;
    std::uint64_t m_buildCount = 0;
};
} // namespace Brenvik
