#pragma once
// The flat circular face of radius r perpendicular to the tool axis at one
// position, projected: a whole ellipse. A disc whose axis is horizontal or
// points down cannot be seen from below and is empty, its ellipse given the
// empty range. The collection always lists the ellipse; an empty disc thus
// gives an empty range.
#include "SolidIntersection/FaceScanning/qnvEllipseSegment.h"
#include "SolidIntersection/FaceScanning/qnvSegmentCollection.h"
#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"
#include "SolidIntersection/Intersectors/qnvSolidPosition.h"

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
class qnvDiscSegments
{
public:
    qnvDiscSegments(const qnvSweepGrid* grid, float discRadius);

    void SetDisc(const qnvSolidPosition& position);
    // The disc only when the move points along the axis, or is perpendicular
    // to it and that is accepted.
    void SetDiscIfLeading(const qnvSolidPosition& position, const qnvSweepDirections& directions,
                          bool acceptPerpendicular);
    // The disc only when both moves pass that test.
    void SetDiscIfLeading(const qnvSolidPosition& position, const qnvSweepDirections& directionsA,
                          const qnvSweepDirections& directionsB, bool acceptPerpendicularA,
                          bool acceptPerpendicularB);
    qnvSegmentCollection& GetCollection();

    bool isEmpty = true;
    qnvEllipseSegment ellipse;
    qnvSegmentCollection collection;
    float radius;

private:
    void SetEmpty();
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
