#pragma once
// The outline of a triangle facing up: its three edges, directed so that the
// triangle lies on their right, listed in the collection from construction
// on. A triangle whose normal is not z-positive, or whose corners are
// collinear within 1e-6, is empty; it keeps its last edges but its
// collection's range becomes empty. A copy lists its own edges.
#include "SolidIntersection/FaceScanning/qnvLineSegment.h"
#include "SolidIntersection/FaceScanning/qnvSegmentCollection.h"
#include "SolidIntersection/Sweepers/qnvSIVectorDirections.h"

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
class qnvTriangleSegments
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    explicit qnvTriangleSegments(const qnvSweepGrid* grid);
    qnvTriangleSegments(const qnvTriangleSegments& other);
    qnvTriangleSegments& operator=(const qnvTriangleSegments&) = delete;

    // x and y of the corners are used.
    void SetTriangle(const Point& a, const Point& b, const Point& c, const qnvUnitVectorDirections& normal);
    qnvSegmentCollection& GetCollection() { return collection; }

    bool isEmpty = true;
    qnvLineSegment edges[3];
    qnvSegmentCollection collection;

private:
    void ListEdges();
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
