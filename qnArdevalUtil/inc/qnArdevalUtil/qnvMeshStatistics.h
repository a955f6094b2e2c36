#pragma once
// Two summaries of an editable mesh. MeshStatistics counts triangles and
// classifies every edge by its triangles: one is an unmatched edge, two of
// opposite directions a closed edge, two of one direction or three and more
// an irregular edge; a mesh is closed when every edge is closed and
// consistent when none is irregular. TriangleQualityStatistics measures the
// triangles' smallest interior angles (radians), areas and edge lengths;
// medians are the element at n / 2 of the sorted values (the upper middle
// one for an even count). A minimum not yet seen is 3e38, the rest 0.
#include "qnArdevalUtil/qnvSimpleChangeableMesh.h"

#include <cstdint>
#include <map>

namespace Ardeval
{
namespace SimpleChangeableMesh
{
struct TriangleStatistics
{
    std::uint64_t numTriangles = 0; // degenerate ones included
    std::uint64_t numDegeneratedTriangles = 0;
    bool orientationIsConsistent = true;
};

struct AttachedTrianglesStatistics
{
    std::uint64_t Has1IsRegular = 0;
    std::uint64_t Has2IsRegular = 0;
    std::uint64_t Has2IsIrregular = 0;
    std::uint64_t Has3OrGreaterIsIrregular = 0;
    // Triangle count of an irregular edge -> number of such edges.
    std::map<std::uint64_t, std::uint64_t> numIrregularEdgesByTriangleCount;
};

struct EdgeStatistics
{
    AttachedTrianglesStatistics attachedTriangles;
    std::uint64_t numEdges = 0;
    std::uint64_t numUnmatchedEdges = 0;
    std::uint64_t numClosedEdges = 0;
    std::uint64_t numIrregularEdges = 0;
};

class MeshStatistics
{
public:
    MeshStatistics() = default;
    explicit MeshStatistics(const qnvSimpleChangeableMeshWithEdges<float>& mesh);
    // Through a temporary editable mesh, which sets degenerate triangles aside.
    explicit MeshStatistics(const cadcam::qnContainerMeshF& mesh);

    bool MeshIsClosed() const { return edges.numClosedEdges == edges.numEdges; }
    bool MeshIsConsistent() const { return edges.numIrregularEdges == 0; }

    // The attachedTriangles split and its map are not compared.
    bool operator==(const MeshStatistics& other) const;
    bool operator!=(const MeshStatistics& other) const { return !(*this == other); }

    TriangleStatistics triangles;
    EdgeStatistics edges;
};

struct TriangleQualityStatistics
{
    TriangleQualityStatistics() = default;
    // Triangles whose smallest angle is below smallAngleLimit (strictly) are counted.
    TriangleQualityStatistics(const qnvSimpleChangeableMeshWithEdges<float>& mesh, float smallAngleLimit);

    float minAngle = 3e38f;
    float maxAngle = 0;
    float medianAngle = 0;
    float minArea = 3e38f;
    float maxArea = 0;
    float totalArea = 0;
    float smallAngleLimit = 0;
    std::uint64_t numSmallAngleTriangles = 0;
    float minEdgeLength = 3e38f;
    float maxEdgeLength = 0;
    float medianEdgeLength = 0;
};

// The angle between two vectors; a vector with all components 0 throws the
// geometry library's 2189.
float AngleBetween(const Point& u, const Point& w);
// The smallest interior angle of a valid triangle; 0 when a side's squared
// length is at most 1e-24.
float GetMinimumAngle(const qnvSimpleChangeableMeshWithEdges<float>& mesh, TriangleHandle t);
float GetTriangleArea(const qnvSimpleChangeableMeshWithEdges<float>& mesh, TriangleHandle t);
} // namespace SimpleChangeableMesh
} // namespace Ardeval
