/*
 * Rasterizes the boundary of the volume a closed polygon passes through between tool frames.
 * SweepTo turns each edge's move into up to two wall triangles and draws the start cap on the
 * first move of a run; Finish adds the end cap. The vertices of the last frame carry over from
 * move to move, together with the side of the plane the sweep moves to. The mirrored variant
 * handles the upper boundary by negating z, so both use the same scanning code.
 */
#include "SolidIntersection/FaceScanning/qnvPolygonSweeper.h"

#include "SolidIntersection/Sweepers/qnvSIVectorDirections.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using Quaternion = MATH::Quaternion<float>;

// TransformVertices lays the polygon in the local xz plane, which makes y its normal.
const Point kLocalNormal(0.0f, 1.0f, 0.0f);
// Edge and path vectors up to this long count as zero.
constexpr float kZeroLength = 1e-6f;

Point PlaneNormal(const MATH::Frame<float>& frame)
{
    return Quaternion::Rotate(frame.orientation, kLocalNormal);
}

// Both y to the larger one when they lie within the row margin.
void SnapRows(Point& a, Point& b, float margin)
{
    // With a margin of 0.02, rows 2.00 and 2.01 both become 2.01, and the edge between them is
    // exactly horizontal.
    if (std::fabs(a.y - b.y) <= margin)
        a.y = b.y = std::max(a.y, b.y);
}

bool IsZero(const qnvVectorDirections& d)
{
    // Written as a negation so that a length that is not a number counts as zero as well.
    return !(d.length > kZeroLength);
}

Point Cross(const Point& a, const Point& b)
{
    return Point(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The normal as a unit record, z mirrored first when asked; a zero vector stays zero.
qnvUnitVectorDirections FaceNormal(Point normal, bool mirrored)
{
    if (mirrored)
        normal.z = -normal.z;
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (length != 0.0f)
        normal = Point(normal.x / length, normal.y / length, normal.z / length);
    return qnvUnitVectorDirections(normal);
}
} // namespace

template <class Scanner>
qnvPolygonSweeper<Scanner>::qnvPolygonSweeper(const Scanner* scanner_,
                                              const cadcam::qn2dPolyLine<double>& polygon_, bool mirrored_,
                                              float edgeTolerance_)
    : scanner(scanner_), edgeTolerance(edgeTolerance_), polygon(polygon_), faceScanner(scanner_),
      firstTriangle(scanner_->grid), secondTriangle(scanner_->grid), mirrored(mirrored_)
{
    // The wall normals get their sign from a counter-clockwise polygon; with the other winding
    // they would point out of the swept volume.
    if (polygon.GetSignedArea() < 0.0)
        polygon.Reverse();
    const std::size_t m = polygon.size() > 0 ? polygon.size() - 1 : 0;
    edgeSegments.reserve(m);
    for (std::size_t k = 0; k < m; ++k)
        edgeSegments.emplace_back(scanner->grid, false);
    // Addresses are taken after the vector is filled. Adding a segment later could reallocate it
    // and leave the collection with stale pointers.
    for (qnvLineSegment& segment : edgeSegments)
        collection.Add(&segment);
    lastVertices.resize(m);
    nextVertices.resize(m);
}

template <class Scanner>
void qnvPolygonSweeper<Scanner>::TransformVertices(std::vector<Point>& vertices, const Frame& f) const
{
    const std::size_t m = vertices.size();
    const auto& points = polygon.GetPoints();
    for (std::size_t k = 0; k < m; ++k)
    {
        const Point local(float(points[k].x), 0.0f, float(points[k].y));
        vertices[k] = Quaternion::Rotate(f.orientation, local) + f.position;
    }
    const float margin = RowMargin();
    // Runs to m so that the closing edge from the last vertex back to the first is snapped too.
    for (std::size_t j = 1; j <= m; ++j)
        SnapRows(vertices[j - 1], vertices[j % m], margin);
}

template <class Scanner> void qnvPolygonSweeper<Scanner>::SetStartFrame(const Frame& f)
{
    hasFrame = true;
    frame = f;
    startCapDone = false;
    TransformVertices(lastVertices, f);
}

// Without an earlier SetStartFrame the given frame becomes the start, and the move has no length.
// The walls come before the start cap because they find out which side of the plane the sweep
// moves to, and the cap needs that side.
template <class Scanner> void qnvPolygonSweeper<Scanner>::SweepTo(const Frame& f)
{
    if (!hasFrame)
        SetStartFrame(f);
    TransformVertices(nextVertices, f);
    const Point n = PlaneNormal(frame);
    const std::size_t m = lastVertices.size();
    for (std::size_t i = 0; i < m; ++i)
    {
        const std::size_t j = (i + 1) % m;
        float d0 = 0.0f, d1 = 0.0f;
        RasterizeLineSegmentMove(n, lastVertices[i], lastVertices[j], nextVertices[i], nextVertices[j], d0,
                                 d1);
        // An edge that stays in the plane keeps the side found before.
        if (std::fabs(d0) > edgeTolerance)
            movesAgainstNormal = d0 < 0.0f;
        else if (std::fabs(d1) > edgeTolerance)
            movesAgainstNormal = d1 < 0.0f;
    }
    const Point d = movesAgainstNormal ? -n : n;
    if (!startCapDone)
        RasterizePolygon(frame, d, lastVertices);
    frame = f;
    // The end vertices become the next start; the old ones are left as scratch space to be
    // overwritten.
    lastVertices.swap(nextVertices);
    startCapDone = true;
}

template <class Scanner> void qnvPolygonSweeper<Scanner>::Finish()
{
    if (!hasFrame)
        return;
    const Point n = PlaneNormal(frame);
    // Opposite to the start cap's direction, so that for both caps the direction points into the
    // swept volume.
    const Point d = movesAgainstNormal ? n : -n;
    RasterizePolygon(frame, d, lastVertices);
    // A sweep that goes on from here opens a new run with its own start cap at this frame.
    startCapDone = false;
}

template <class Scanner>
void qnvPolygonSweeper<Scanner>::RasterizePolygon(const Frame& f, const Point& d,
                                                  const std::vector<Point>& vertices)
{
    // A cap whose volume lies above it bounds the volume from below and belongs to the unmirrored
    // sweeper; the mirrored one takes the rest. A vertical cap, with d.z of 0, counts as below.
    const bool below = d.z >= 0.0f;
    if (below == mirrored)
        return;
    const Point n = PlaneNormal(f);
    // The callers pass n or -n as d, so after the flip facing is true when n points up, in both
    // variants. Mirrored with n = (0,0,1) and d = (0,0,-1), the product is -1 and the flip makes
    // it true. The edges then run with the inside to their right, as qnvLineSegment::Set expects.
    bool facing = n.Dot(d) >= 0.0f;
    if (mirrored)
        facing = !facing;
    const std::size_t m = vertices.size();
    for (std::size_t k = 0; k < m; ++k)
    {
        const std::size_t next = (k + 1) % m;
        const Point& a = facing ? vertices[k] : vertices[next];
        const Point& b = facing ? vertices[next] : vertices[k];
        edgeSegments[k].Set(qnvSegment::Vector2d(a.x, a.y), qnvSegment::Vector2d(b.x, b.y), false);
    }
    collection.UpdateRange();
    Point point = f.position;
    Point normal = facing ? n : -n;
    if (mirrored)
    {
        point.z = -point.z;
        normal.z = -normal.z;
    }
    const float length = std::sqrt(normal.Dot(normal));
    if (length <= kZeroLength)
        return;
    normal = Point(normal.x / length, normal.y / length, normal.z / length);
    faceScanner.ScanPlane(collection, qnvSolidPosition(point, normal));
}

// Takes the corners in order around the quad. The diagonals follow the four sides because the two
// triangles share one of them as an edge.
template <class Scanner>
void qnvPolygonSweeper<Scanner>::SnapQuadRows(Point& P, Point& P1, Point& Q1, Point& Q) const
{
    const float t = RowMargin();
    SnapRows(P, P1, t);
    SnapRows(P1, Q1, t);
    SnapRows(Q1, Q, t);
    SnapRows(Q, P, t);
    SnapRows(P, Q1, t);
    SnapRows(P1, Q, t);
}

// P to P1 is the edge before the move and Q to Q1 after it. The corners are copies, so snapping
// here leaves the stored vertices alone. d0 and d1 are set before the first return, as SweepTo
// reads them even for an edge too short to scan.
template <class Scanner>
void qnvPolygonSweeper<Scanner>::RasterizeLineSegmentMove(const Point& n, Point P, Point P1, Point Q,
                                                          Point Q1, float& d0, float& d1)
{
    SnapQuadRows(P, P1, Q1, Q);
    const qnvVectorDirections E0(P1 - P);
    const qnvVectorDirections E1(Q1 - Q);
    const qnvVectorDirections M0(Q - P);
    const qnvVectorDirections M1(Q1 - P1);
    d0 = IsZero(M0) ? 0.0f : n.Dot(M0.unit.GetVector());
    d1 = IsZero(M1) ? 0.0f : n.Dot(M1.unit.GetVector());
    if (IsZero(E0) || IsZero(E1))
        return;
    firstTriangle.isEmpty = true;
    secondTriangle.isEmpty = true;
    const bool moves0 = std::fabs(d0) > edgeTolerance;
    const bool moves1 = std::fabs(d1) > edgeTolerance;
    // Both ends slide within the polygon's plane, so the edge sweeps no volume.
    if (!moves0 && !moves1)
        return;
    if (moves0 && moves1 && d0 * d1 < 0.0f)
    {
        QNV_DEBUG_LINE(L"Self overlapping polygon-sweep not yet supported by "
                       L"qnvPolygonSweeper::RasterizeLineSegmentMove!");
        return;
    }
    // Both normals point into the swept volume for a counter-clockwise polygon.
    const Point c0 = Cross(E0.unit.GetVector(), M1.unit.GetVector());
    const Point c1 = Cross(E1.unit.GetVector(), M0.unit.GetVector());
    const qnvUnitVectorDirections N0 = FaceNormal(d1 < 0.0f ? -c0 : c0, mirrored);
    const qnvUnitVectorDirections N1 = FaceNormal(d0 < 0.0f ? -c1 : c1, mirrored);
    if (moves0 && moves1)
    {
        firstTriangle.SetTriangle(P, P1, Q1, N0);
        // The quad is split along P to Q1. When just one end moves, the triangle at the resting
        // end has no area and is left out.
        secondTriangle.SetTriangle(P, Q, Q1, N1);
    }
    else if (moves0)
        secondTriangle.SetTriangle(P, Q1, Q, N1);
    else
        firstTriangle.SetTriangle(P, P1, Q1, N0);
    // P is a corner of both triangles and so lies on both planes.
    Point point = P;
    if (mirrored)
        point.z = -point.z;
    if (!firstTriangle.isEmpty)
        faceScanner.ScanPlane(firstTriangle.GetCollection(), qnvSolidPosition(point, N0));
    if (!secondTriangle.isEmpty)
        faceScanner.ScanPlane(secondTriangle.GetCollection(), qnvSolidPosition(point, N1));
}

// The template bodies live here, so a further scanner type needs its own instantiation to link.
template class qnvPolygonSweeper<qnvPolygonLowScanner>;
template class qnvPolygonSweeper<qnvPolygonHighScanner>;
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
