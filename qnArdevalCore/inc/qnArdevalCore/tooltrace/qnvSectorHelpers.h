#pragma once
// Planar sectors and ellipse tangent points for the face-scanning segments,
// on 2D float vectors. A sector [b -> e] covers the directions met turning
// clockwise (towards decreasing angle) from b to e; b and e need not be unit
// length; a sector whose ends point the same way is empty, though the closed
// test still admits b itself. "Same direction" within t means
// |cross(u, w)| <= t and dot(u, w) > 1e-6.
#include <cadcam/qnTPoint.h>

namespace Ardeval
{
namespace SI
{
using Vector2d = cadcam::qnTPoint2d<float>;

// Whether v lies in [b -> e]; the tolerances narrow the sector at its begin
// (cross(v, b) >= beginTolerance) and at its end (cross(e, v) >= endTolerance).
bool IsBetweenVectors(const Vector2d& v, const Vector2d& b, const Vector2d& e, float beginTolerance,
                      float endTolerance);
// The closed sector.
bool IsBetweenVectors(const Vector2d& v, const Vector2d& b, const Vector2d& e);
// The end direction itself excluded by the tolerance.
bool IsBetweenVectors_OpenEnd(const Vector2d& v, const Vector2d& b, const Vector2d& e, float tolerance);

// Intersects [a -> b] with [c -> d] in place: afterwards [a -> b] is the first
// piece and [c -> d] the second; an empty piece has begin equal to end. A
// lone piece always ends up first.
void IntersectSectors(Vector2d& a, Vector2d& b, Vector2d& c, Vector2d& d, float tolerance);

// The two points, relative to the centre, of the ellipse with semi-axis s2
// along the unit vector q and s1 across it, where the tangent is parallel to
// p; ordered so that cross(p, p2 - p1) <= 0. A semi-axis within 1e-6 of 0
// makes the ellipse a segment along the other axis (both points 0 when p runs
// along it); a zero p on a true ellipse throws qncadcamException 2189.
void GetEllipseTangentPoints(const Vector2d& p, Vector2d& p1, Vector2d& p2, float s1, float s2,
                             const Vector2d& q);
} // namespace SI
} // namespace Ardeval
