#pragma once
// The outlines of the faces a cone frustum sweeps along one move: the two
// planes swept by the silhouette lines of its side, and the faces swept by
// arcs of its end circles (the small end, up to three pieces of the large
// end). The cone's side at the move's ends belongs to the side projection.
// The bottom cap record gives, in the cone's centre system turned so that
// the move runs along local +y, the half circle and the plane part that
// bound the small end's swept arc.
#include "SolidIntersection/FaceScanning/qnvParallelogramSegments.h"
#include "SolidIntersection/FaceScanning/qnvSweptDiscSegments.h"
#include "SolidIntersection/FaceScanning/qnvUnitCircleSegment.h"
#include "SolidIntersection/Intersectors/qnvSolidPosition.h"
#include "SolidIntersection/Sweepers/qnvCone.h"

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
class qnvConeBottomCap
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    using Vector2d = cadcam::qnTPoint2d<float>;

    qnvConeBottomCap(const Point& centre, const qnvSweepDirections& directions, float value);

    // The cap circle split along the move's horizontal direction: from
    // (s, 0) to (-s, 0) of the cap frame, s = -1 when `first` equals G, G
    // being the along flag with `useAlong`, else "not against the axis".
    void GetHalfCircle(bool first, bool useAlong, qnvUnitCircleSegment& out) const;
    void GetPlanePart(qnvUnitCircleSegment& out) const;

    Point center;
    Point endPoint;
    qnvSweepDirections directions;
    float value;
    Solid::qnvConeCenterTransformation transformation;
    Vector2d moveDirection;
    qnvSweepDirections rotated;
    bool horizontal = false;
    float k = 0.0f;
};

class qnvConeSweepProjection
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    qnvConeSweepProjection(const qnvSweepGrid* grid, float smallRadius, float largeRadius);
    qnvConeSweepProjection(const qnvConeSweepProjection&) = default;
    qnvConeSweepProjection& operator=(const qnvConeSweepProjection&) = delete;

    void Compute(const Solid::qnvCone& cone, const qnvSweepDirections& directions);

    qnvSegmentCollection& GetLargeEndCollection1();
    qnvSegmentCollection& GetLargeEndCollection2();
    qnvSegmentCollection& GetFirstEndCollection();
    qnvSegmentCollection& GetSecondEndCollection();
    qnvSegmentCollection& GetFirstSilhouetteCollection();
    qnvSegmentCollection& GetSecondSilhouetteCollection();

    bool isEmpty = true;
    qnvParallelogramSegments firstSilhouette;
    qnvParallelogramSegments secondSilhouette;
    qnvSweptDiscSegments smallEndDisc;
    qnvSweptDiscSegments largeEndDisc1;
    qnvSweptDiscSegments largeEndDisc2;
    qnvSweptDiscSegments largeEndDisc3;
    qnvSegmentCollection collection;
    bool firstIsLarger = false;
    qnvSolidPosition firstSilhouettePlane;
    qnvSolidPosition secondSilhouettePlane;
    Point largeCenter = Point(0.0f, 0.0f, 0.0f);
    Point firstCenter = Point(0.0f, 0.0f, 0.0f);
    Point secondCenter = Point(0.0f, 0.0f, 0.0f);
    // Moves for which the small end's cap gave a second arc (dropped).
    int secondCapArcs = 0;

private:
    void ComputeGeneral(const Solid::qnvCone& cone, const qnvSweepDirections& d);
    void ComputePerpendicular(const Solid::qnvCone& cone, const qnvSweepDirections& d);
    void ComputeAlongAxis(const Solid::qnvCone& cone, const qnvSweepDirections& directions);
    void ComputeCapArcs(const Solid::qnvCone& cone, const qnvSweepDirections& d,
                        qnvUnitCircleSegment& visible, qnvUnitCircleSegment& small,
                        qnvUnitCircleSegment& large1, qnvUnitCircleSegment& large2,
                        qnvUnitCircleSegment& large3);
    void SetSilhouettes(const qnvSweepDirections& d, const Point& p0, const Point& p1, const Point& p2,
                        const Point& p3);
    void SetDiscArc(qnvSweptDiscSegments& disc, const Point& centre, const qnvSweepDirections& d,
                    float radius, const Solid::qnvConeCenterTransformation& r,
                    const qnvUnitCircleSegment& arc);
    void ClearAll();
    qnvSegmentCollection& Silhouette(qnvParallelogramSegments& quad);
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
