#pragma once
// A planar four-sided face seen on the grid plane: its four edges A-B, B-C,
// C-D, D-A with the face inside, and the plane it lies in. Corners whose
// edges at B are shorter than 1e-5 of the corners' size leave it empty. The
// edges are gathered in the order A-B, B-C, D-A, C-D.
#include "SolidIntersection/FaceScanning/qnvLineSegment.h"
#include "SolidIntersection/FaceScanning/qnvSegmentCollection.h"

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
class qnvParallelogramSegments
{
public:
    using Vector2d = qnvSegment::Vector2d;
    using Point = cadcam::qnTPoint3d<float>;

    explicit qnvParallelogramSegments(const qnvSweepGrid* grid);

    void SetCorners(const Vector2d& a, const Vector2d& b, const Vector2d& c, const Vector2d& d);
    // Empty when the plane's normal points up (or is not a number), the
    // plane kept; otherwise SetCorners and the plane, and empty as well when
    // the face is not wider on the grid plane than the grid's larger margin.
    void SetIfFacingDown(const Vector2d& a, const Vector2d& b, const Vector2d& c, const Vector2d& d,
                         const Point& point, const Point& normal);
    // Refills the collection with the four edges, none while empty.
    void GetCollection(qnvSegmentCollection& collection);

    bool isEmpty = true;
    qnvLineSegment edges[4];
    Point planePoint;
    Point planeNormal;
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
