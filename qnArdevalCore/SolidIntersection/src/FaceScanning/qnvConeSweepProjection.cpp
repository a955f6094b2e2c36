/*
 * Splits the surface swept by a moving cone into faces for scanning: two silhouette quads and arcs
 * of the small and large end circles. Compute has to run before the getters; it clears the faces
 * and fills those that apply to a move across, along or oblique to the axis. For an oblique move,
 * the bottom cap and the cone's visible arc decide which part of each end circle is used. The end
 * getters follow the cone's first and second end, whichever of them is larger.
 */
#include "SolidIntersection/FaceScanning/qnvConeSweepProjection.h"

#include "FaceScanningGeometry.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <cmath>
#include <iomanip>
#include <sstream>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
using Point = cadcam::qnTPoint3d<float>;
using Vector2d = cadcam::qnTPoint2d<float>;

namespace
{
// n / |n|; the exact zero vector throws qncadcamException 2189.
Point Normalized(Point n)
{
    n.Normalize();
    return n;
}

// A move without a usable XY part gets (0, 1), which avoids dividing by zero. Otherwise the XY
// part is scaled to length 1: (0.3, 0.4) gives (0.6, 0.8).
Vector2d GridMoveDirection(const qnvUnitVectorDirections& m)
{
    if (std::fabs(m.x) <= 1e-6f && std::fabs(m.y) <= 1e-6f)
        return Vector2d(0.0f, 1.0f);
    const float l = std::sqrt(m.x * m.x + m.y * m.y);
    return Vector2d(m.x / l, m.y / l);
}
} // namespace

// The move is taken into the system of the cone axis and then turned about z by its own XY
// direction. The arcs are worked out in that aligned frame and rotated back by moveDirection at
// the end.
qnvConeBottomCap::qnvConeBottomCap(const Point& centre, const qnvSweepDirections& d, float capValue)
    : center(centre), endPoint(d.GetEndPoint(centre)), directions(d), value(capValue),
      transformation(Solid::qnvConeCenterTransformation::RotationFromAxis(d.orientation))
{
    const Solid::qnvConeCenterTransformation& t = transformation;
    const qnvSweepDirections local = d.Transformed(t.sinAzimuth, t.cosAzimuth, t.sinTilt, t.cosTilt);
    moveDirection = GridMoveDirection(local.move.unit);
    rotated = local.RotatedAboutZ(-moveDirection.x, moveDirection.y);
    const qnvUnitVectorDirections& m = rotated.move.unit;
    horizontal = std::fabs(m.z) <= 1e-5f;
    // k is the y travelled per unit of z and would grow without bound for a move in the disc's
    // plane. It is assigned only when horizontal is false, so test that flag before reading it.
    if (!horizontal)
        k = m.y / m.z;
}

// The half circle runs between the two points across the move, and the sign s picks the side.
// useAlong matters only for a perpendicular move: with it g is false, without it g is true, which
// swaps the halves.
void qnvConeBottomCap::GetHalfCircle(bool first, bool useAlong, qnvUnitCircleSegment& out) const
{
    const bool along = directions.pointsAlong;
    const bool against = !directions.pointsAlong && !directions.isPerpendicular;
    const bool g = useAlong ? along : !against;
    const float s = first == g ? -1.0f : 1.0f;
    out = qnvUnitCircleSegment::FromDirections(Vector2d(s, 0.0f), Vector2d(-s, 0.0f));
    out.Rotate(moveDirection);
}

void qnvConeBottomCap::GetPlanePart(qnvUnitCircleSegment& out) const
{
    if (directions.move.unit.isVertical)
    {
        out = qnvUnitCircleSegment();
        return;
    }
    const Solid::qnvConeCenterTransformation& t = transformation;
    const Vector2d& u = moveDirection;
    const Point v(t.sinTilt * u.y, -t.sinTilt * u.x, -t.cosTilt);
    // The limit for a move in the disc's plane: as k grows, p outweighs v.y and e tends to the x
    // axis. Its sign does not matter yet, since e may be reversed below.
    Vector2d e(-1.0f, 0.0f);
    if (!horizontal)
    {
        const float p = v.z * k - v.x;
        const float l2 = p * p + v.y * v.y;
        if (std::fabs(l2) <= 1e-6f)
        {
            out = qnvUnitCircleSegment();
            return;
        }
        const float l = std::sqrt(l2);
        e = Vector2d(p / l, v.y / l);
    }
    const qnvUnitVectorDirections& m = rotated.move.unit;
    Point w(0.0f, -m.z, m.y);
    // A zero w must skip the normalisation, which would throw; s then simply becomes 0.
    if (!(std::fabs(w.x) <= 1e-6f && std::fabs(w.y) <= 1e-6f && std::fabs(w.z) <= 1e-6f))
        w = Normalized(w);
    float s = w.y * v.x + w.x * v.y + w.z * v.z;
    if (!(directions.pointsAlong || directions.isPerpendicular))
        s = -s;
    // The sign that orients e comes from the product of larger magnitude, so that a nearly zero
    // one does not decide it by rounding.
    float tt = v.y * e.y;
    if (std::fabs(s * e.x) > std::fabs(tt))
        tt = s * e.x;
    // Reversing e selects the opposite half of the circle, as the segment runs from e to -e.
    if (tt < 0.0f)
        e = -e;
    out = qnvUnitCircleSegment::FromDirections(e, -e);
    out.Rotate(u);
}

qnvConeSweepProjection::qnvConeSweepProjection(const qnvSweepGrid* grid, float smallRadius, float largeRadius)
    : firstSilhouette(grid), secondSilhouette(grid), smallEndDisc(grid, smallRadius),
      largeEndDisc1(grid, largeRadius), largeEndDisc2(grid, largeRadius), largeEndDisc3(grid, largeRadius)
{
}

// Each disc is marked empty both on itself and in its arcs. Compute fills only some of the faces,
// so without this a reused projection would still carry faces of the previous cone.
void qnvConeSweepProjection::ClearAll()
{
    firstSilhouette.isEmpty = true;
    secondSilhouette.isEmpty = true;
    for (qnvSweptDiscSegments* d : {&smallEndDisc, &largeEndDisc1, &largeEndDisc2, &largeEndDisc3})
    {
        d->isEmpty = true;
        d->arcs.isEmpty = true;
    }
}

void qnvConeSweepProjection::Compute(const Solid::qnvCone& cone, const qnvSweepDirections& directions)
{
    isEmpty = false;
    firstIsLarger = cone.firstIsLarger;
    largeCenter = cone.largeCenter;
    firstCenter = cone.firstIsLarger ? cone.largeCenter : cone.smallCenter;
    secondCenter = cone.firstIsLarger ? cone.smallCenter : cone.largeCenter;
    // The helpers work from the small end to the large one, so a cone whose first end is larger is
    // handled with flipped directions. The parallel case gets the caller's directions and allows
    // for the order itself.
    const qnvSweepDirections d = cone.firstIsLarger ? directions.Flipped() : directions;
    ClearAll();
    if (d.isPerpendicular)
        ComputePerpendicular(cone, d);
    else if (!d.isParallel)
        ComputeGeneral(cone, d);
    else
        ComputeAlongAxis(cone, directions);
}

void qnvConeSweepProjection::ComputeCapArcs(const Solid::qnvCone& cone, const qnvSweepDirections& d,
                                            qnvUnitCircleSegment& visible, qnvUnitCircleSegment& small,
                                            qnvUnitCircleSegment& large1, qnvUnitCircleSegment& large2,
                                            qnvUnitCircleSegment& large3)
{
    // The arcs are directions on a unit circle, so those found for the cap at the small centre
    // serve the large circle as well.
    const qnvConeBottomCap cap(cone.smallCenter, d, 1.0f);
    qnvUnitCircleSegment planePart, halfCircle, s, extra, c, notVisible;
    cap.GetPlanePart(planePart);
    cap.GetHalfCircle(true, false, halfCircle);
    halfCircle.Intersect(planePart, s);
    cone.GetVisibleArc(d, visible);
    visible.GetComplement(notVisible);
    // The part of the cap in s is shared out between the two ends: what lies inside the visible
    // arc goes to one and the rest to the other. Which end gets which depends on whether the
    // orientation points along the move.
    if (d.pointsAlong)
    {
        visible.IntersectTwo(s, small, extra);
        c = notVisible;
    }
    else
    {
        notVisible.IntersectTwo(s, small, extra);
        c = visible;
    }
    c.IntersectTwo(s, large1, large2);
    // Two arcs of a circle can overlap in two separate pieces. The small end holds one arc, so a
    // second piece is only counted and logged.
    if (!extra.empty)
    {
        ++secondCapArcs;
        std::wostringstream text;
        text << std::setprecision(8) << L"Warning: BottomCap of cone lead to 2 circle-intervals! Only one is "
             << L"expected! IsOrientationUpwards=" << (d.pointsAlong ? 1 : 0) << L"planepart: ["
             << visible.start.x << L"," << visible.start.y << L"] [" << visible.end.x << L"," << visible.end.y
             << L"] visiblebottom: [" << s.start.x << L"," << s.start.y << L"] [" << s.end.x << L","
             << s.end.y << L"]";
        QNV_DEBUG_LINE(text.str());
    }
    // The third large arc comes from the other half of the circle, limited by the same plane part.
    qnvUnitCircleSegment rest, restNormalized;
    halfCircle.GetComplement(rest);
    restNormalized.CopyNormalized(rest);
    restNormalized.Intersect(planePart, large3);
}

// p0 and p1 lie on the small circle, p2 and p3 on the large one. The cross products are taken in
// opposite order so that the two normals face opposite sides. A generator parallel to the move has
// no normal and makes Normalized throw. Both planes are recorded whatever SetIfFacingDown decides
// about the quads.
void qnvConeSweepProjection::SetSilhouettes(const qnvSweepDirections& d, const Point& p0, const Point& p1,
                                            const Point& p2, const Point& p3)
{
    const Point u = d.move.unit.GetVector();
    const Point nFirst = Normalized((p2 - p0).Cross(u));
    const Point nSecond = Normalized(u.Cross(p3 - p1));
    firstSilhouettePlane = qnvSolidPosition(p2, nFirst);
    secondSilhouettePlane = qnvSolidPosition(p3, nSecond);
    const Vector2d m = XY(d.move.vector);
    firstSilhouette.SetIfFacingDown(XY(p0), XY(p2), XY(p2) + m, XY(p0) + m, p0, nFirst);
    secondSilhouette.SetIfFacingDown(XY(p1), XY(p3), XY(p3) + m, XY(p1) + m, p1, nSecond);
}

void qnvConeSweepProjection::SetDiscArc(qnvSweptDiscSegments& disc, const Point& centre,
                                        const qnvSweepDirections& d, float radius,
                                        const Solid::qnvConeCenterTransformation& r,
                                        const qnvUnitCircleSegment& arc)
{
    // The disc keeps the empty state that ClearAll gave it.
    if (arc.empty)
        return;
    // Projects a direction on the tilted circle into XY: y shrinks by the cosine of the tilt, then
    // the azimuth turns the result. With radius 2, cosTilt 0.5 and no azimuth, (0, 1) becomes (0,
    // 1) instead of (0, 2).
    const auto offset = [&](const Vector2d& u)
    {
        const float e = radius * u.x, f = radius * u.y * r.cosTilt;
        return Vector2d(r.cosAzimuth * e + r.sinAzimuth * f, r.cosAzimuth * f - r.sinAzimuth * e);
    };
    disc.arcs.SetArcOutline(XY(centre), d, radius, offset(arc.start), offset(arc.end));
    disc.isEmpty = disc.arcs.isEmpty;
}

void qnvConeSweepProjection::ComputeGeneral(const Solid::qnvCone& cone, const qnvSweepDirections& d)
{
    qnvUnitCircleSegment visible, small, large1, large2, large3;
    ComputeCapArcs(cone, d, visible, small, large1, large2, large3);
    // Only a partial visible arc has two ends, and these give the generators where the silhouettes
    // lie. With an empty or full arc both quads stay empty.
    if (!visible.empty && !visible.full)
        SetSilhouettes(d, cone.GetSmallCirclePoint(visible.start), cone.GetSmallCirclePoint(visible.end),
                       cone.GetLargeCirclePoint(visible.start), cone.GetLargeCirclePoint(visible.end));
    const Solid::qnvConeCenterTransformation& r = cone.centerSystem;
    SetDiscArc(smallEndDisc, cone.smallCenter, d, cone.smallRadius, r, small);
    SetDiscArc(largeEndDisc1, cone.largeCenter, d, cone.largeRadius, r, large1);
    SetDiscArc(largeEndDisc2, cone.largeCenter, d, cone.largeRadius, r, large2);
    SetDiscArc(largeEndDisc3, cone.largeCenter, d, cone.largeRadius, r, large3);
}

void qnvConeSweepProjection::ComputePerpendicular(const Solid::qnvCone& cone, const qnvSweepDirections& d)
{
    // The cross product of two perpendicular unit vectors has length 1, so scaling it by a radius
    // reaches the outermost points of each circle across the move. The cap arcs are not needed
    // here, and large discs 1 and 2 stay empty.
    const Point w = d.orientation.GetVector().Cross(d.move.unit.GetVector());
    SetSilhouettes(d, cone.smallCenter + w * cone.smallRadius, cone.smallCenter - w * cone.smallRadius,
                   cone.largeCenter + w * cone.largeRadius, cone.largeCenter - w * cone.largeRadius);
    smallEndDisc.SetSweepBySupport(cone.smallCenter, d, false);
    largeEndDisc3.SetSweepBySupport(cone.largeCenter, d.Flipped(), false);
}

// Only the large circle is swept; the small disc and both silhouettes stay empty.
void qnvConeSweepProjection::ComputeAlongAxis(const Solid::qnvCone& cone,
                                              const qnvSweepDirections& directions)
{
    SetSweptCircle(largeEndDisc1.arcs, XY(cone.largeCenter), directions, cone.largeRadius);
    largeEndDisc1.isEmpty = largeEndDisc1.arcs.isEmpty;
    largeEndDisc3.SetSweepBySupport(cone.largeCenter, directions.Flipped(), !cone.firstIsLarger);
}

// Both silhouettes share one collection, so a result must be used up before the other silhouette
// is requested.
qnvSegmentCollection& qnvConeSweepProjection::Silhouette(qnvParallelogramSegments& quad)
{
    collection.Clear();
    if (!isEmpty && !quad.isEmpty)
        quad.GetCollection(collection);
    return collection;
}

namespace
{
qnvSegmentCollection& DiscCollection(bool projectionEmpty, qnvSweptDiscSegments& disc)
{
    if (projectionEmpty)
        disc.isEmpty = true;
    return disc.GetCollection();
}
} // namespace

qnvSegmentCollection& qnvConeSweepProjection::GetLargeEndCollection1()
{
    return DiscCollection(isEmpty, largeEndDisc1);
}

qnvSegmentCollection& qnvConeSweepProjection::GetLargeEndCollection2()
{
    return DiscCollection(isEmpty, largeEndDisc2);
}

// The large end is represented here by its third disc; the other two have getters of their own.
qnvSegmentCollection& qnvConeSweepProjection::GetFirstEndCollection()
{
    return DiscCollection(isEmpty, firstIsLarger ? largeEndDisc3 : smallEndDisc);
}

qnvSegmentCollection& qnvConeSweepProjection::GetSecondEndCollection()
{
    return DiscCollection(isEmpty, firstIsLarger ? smallEndDisc : largeEndDisc3);
}

qnvSegmentCollection& qnvConeSweepProjection::GetFirstSilhouetteCollection()
{
    return Silhouette(firstSilhouette);
}

qnvSegmentCollection& qnvConeSweepProjection::GetSecondSilhouetteCollection()
{
    return Silhouette(secondSilhouette);
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
