#pragma once
// The numbering of a marching cell of the three-direction stock and the
// lookups built on it. Axes: 0 x, 1 y, 2 z. Faces 0..5: z minimum, x minimum,
// y minimum, z maximum, x maximum, y maximum (f and f + 3 are opposite).
// Edges 0..11: 0-3 along z, 4-7 along x, 8-11 along y. There is no corner
// numbering. The tables are constants; their consistency (each edge in its
// two faces and once in each of their walks, each walk one loop around its
// face, the side table matching the face-plane coordinates) is what the
// cycle code relies on.
#include <cstdint>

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
} // namespace Brenvik
