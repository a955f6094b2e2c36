/*
 * Computes two summaries of a triangle mesh: how triangles join at their edges, and how well
 * shaped the triangles are. The first sorts every edge by its number of attached triangles and
 * derives the totals from those counters. The second walks the valid triangles and then the edges,
 * keeping extremes on the way and collecting values for the medians.
 */
#include "qnArdevalUtil/qnvMeshStatistics.h"

#include <cadcam/qncadcamCodes.h>
#include <cadcam/qncadcamException.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Ardeval
{
namespace SimpleChangeableMesh
{
namespace
{
// A side this short makes the triangle's smallest angle 0.
constexpr float kShortSideSquared = 1e-24f;
// How close a cosine must come to +-1 to count as 0 or pi, and how much
// smaller a later corner's angle must be to replace the minimum.
constexpr float kAngleTolerance = 1e-6f;

float Dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The root is taken in double, but the sum of squares is still formed in float.
float Length(const Point& v)
{
    return static_cast<float>(std::sqrt(static_cast<double>(Dot(v, v))));
}

// The element at n / 2 of the sorted values; reorders them.
float Median(std::vector<float>& values)
{
    if (values.empty())
        return 0;
    // No averaging for even sizes: of 4 values it takes the third smallest. nth_element needs only
    // linear time, as a full sort is not required.
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void Corners(const qnvSimpleChangeableMeshWithEdges<float>& mesh, TriangleHandle t, Point& a, Point& b, Point& c)
{
    const Triangle& r = mesh.GetTriangle(t);
    const std::vector<Point>& v = mesh.GetVertices();
    a = v[r.indices[0]];
    b = v[r.indices[1]];
    c = v[r.indices[2]];
}
} // namespace

MeshStatistics::MeshStatistics(const qnvSimpleChangeableMeshWithEdges<float>& mesh)
{
    // Set first because the total below adds it to the regular triangles.
    triangles.numDegeneratedTriangles = mesh.GetDegeneratedTriangles().size();
    triangles.numTriangles = mesh.GetNumberOfRegularTriangles() + triangles.numDegeneratedTriangles;
    AttachedTrianglesStatistics& a = edges.attachedTriangles;
    // One triangle makes an open edge, two make a closed one if the edge data calls them regular.
    // Everything else is irregular and is also tallied by its triangle count.
    mesh.GetEdges().ForEachEdge([&a](const Edge&, const EdgeData& data) {
        const std::uint64_t n = data.GetNumberOfTriangles();
        if (n == 1)
        {
            ++a.Has1IsRegular;
            return;
        }
        if (n == 2 && data.IsRegular())
        {
            ++a.Has2IsRegular;
            return;
        }
        ++(n == 2 ? a.Has2IsIrregular : a.Has3OrGreaterIsIrregular);
        ++a.numIrregularEdgesByTriangleCount[n];
    });
    edges.numEdges = mesh.GetEdges().GetNumberOfEdges();
    edges.numUnmatchedEdges = a.Has1IsRegular;
    edges.numClosedEdges = a.Has2IsRegular;
    edges.numIrregularEdges = a.Has2IsIrregular + a.Has3OrGreaterIsIrregular;
    // An edge shared by three or more triangles clears this flag too, not just a pair of triangles
    // that disagree.
    triangles.orientationIsConsistent = edges.numIrregularEdges == 0;
}

// Builds a temporary mesh with edges just for the counting; it is gone once the constructor
// returns.
MeshStatistics::MeshStatistics(const cadcam::qnContainerMeshF& mesh)
    : MeshStatistics(qnvSimpleChangeableMeshWithEdges<float>(mesh))
{
}

// Compares the totals only. Two meshes whose irregular edges split differently between two and
// more triangles are equal if the sums agree.
bool MeshStatistics::operator==(const MeshStatistics& o) const
{
    return triangles.numTriangles == o.triangles.numTriangles &&
           triangles.numDegeneratedTriangles == o.triangles.numDegeneratedTriangles &&
           triangles.orientationIsConsistent == o.triangles.orientationIsConsistent &&
           edges.numEdges == o.edges.numEdges && edges.numUnmatchedEdges == o.edges.numUnmatchedEdges &&
           edges.numClosedEdges == o.edges.numClosedEdges && edges.numIrregularEdges == o.edges.numIrregularEdges;
}

TriangleQualityStatistics::TriangleQualityStatistics(const qnvSimpleChangeableMeshWithEdges<float>& mesh,
                                                     float limit)
    : smallAngleLimit(limit)
{
    std::vector<float> angles;
    angles.reserve(mesh.GetNumberOfRegularTriangles());
    const std::size_t count = mesh.GetMaxValidTriangleHandlePlusOne();
    for (TriangleHandle t = 0; t < count; ++t)
    {
        // Handles can have gaps, so the loop runs to the upper bound and skips the invalid ones.
        if (!mesh.TriangleIsValid(t))
            continue;
        const float a = GetMinimumAngle(mesh, t);
        minAngle = std::min(minAngle, a);
        maxAngle = std::max(maxAngle, a);
        // Strictly smaller: an angle equal to the limit is not counted.
        if (a < limit)
            ++numSmallAngleTriangles;
        angles.push_back(a);
        const float s = GetTriangleArea(mesh, t);
        totalArea += s;
        minArea = std::min(minArea, s);
        maxArea = std::max(maxArea, s);
    }
    medianAngle = Median(angles);

    std::vector<float> lengths;
    lengths.reserve(mesh.GetEdges().GetNumberOfEdges());
    const std::vector<Point>& v = mesh.GetVertices();
    mesh.GetEdges().ForEachEdge([&](const Edge& e, const EdgeData&) {
        const float l = Length(v[e.second] - v[e.first]);
        minEdgeLength = std::min(minEdgeLength, l);
        maxEdgeLength = std::max(maxEdgeLength, l);
        lengths.push_back(l);
    });
    medianEdgeLength = Median(lengths);
}

// Result in radians, from 0 to pi. Throws if either vector is exactly null, since it has no
// direction.
float AngleBetween(const Point& u, const Point& w)
{
    const auto isNull = [](const Point& p) { return p.x == 0 && p.y == 0 && p.z == 0; };
    if (isNull(u) || isNull(w))
        throw qncadcamException(2189);
    const float lu = Length(u);
    const float lw = Length(w);
    // Both vectors are normalized before the product, so the cosine tolerance below does not
    // depend on their lengths.
    const Point nu(u.x / lu, u.y / lu, u.z / lu);
    const Point nw(w.x / lw, w.y / lw, w.z / lw);
    const float c = Dot(nu, nw);
    // Rounding may carry the cosine just past +-1, where acos has no value.
    if (std::fabs(c - 1) <= kAngleTolerance || c > 1)
        return 0;
    if (std::fabs(c + 1) <= kAngleTolerance || c < -1)
        return 3.1415927f;
    return std::acos(c);
}

// Sides of length 1e-12 or less return 0 before any angle is taken, which also keeps null vectors
// from making AngleBetween throw.
float GetMinimumAngle(const qnvSimpleChangeableMeshWithEdges<float>& mesh, TriangleHandle t)
{
    Point a, b, c;
    Corners(mesh, t, a, b, c);
    const Point ab = b - a, bc = c - b, ca = a - c;
    if (Dot(ab, ab) <= kShortSideSquared || Dot(bc, bc) <= kShortSideSquared || Dot(ca, ca) <= kShortSideSquared)
        return 0;
    float result = AngleBetween(c - a, b - a);
    const float beta = AngleBetween(a - b, c - b);
    // Needs a clear margin, so rounding among nearly equal corners does not change the result:
    // 5e-7 less than the first angle leaves the first one standing.
    if (beta < result - kAngleTolerance)
        result = beta;
    const float gamma = AngleBetween(b - c, a - c);
    if (gamma < result - kAngleTolerance)
        result = gamma;
    return result;
}

// Half the length of the cross product of two sides: corners (1,0,0), (0,0,0), (0,1,0) give 0.5.
// Collinear corners give about 0, not an error.
float GetTriangleArea(const qnvSimpleChangeableMeshWithEdges<float>& mesh, TriangleHandle t)
{
    Point a, b, c;
    Corners(mesh, t, a, b, c);
    const Point u = a - b, w = c - b;
    const Point n(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
    return 0.5f * Length(n);
}
} // namespace SimpleChangeableMesh
} // namespace Ardeval
