/*
 * Computes boxes, axis-parallel or oriented, around a cylinder or a local box that moves between
 * two poses. For cylinders, ComputeCylinderSweep chooses between a pure translation and a swing,
 * and the oriented variant runs the same code in a basis aligned with the motion. For frames, the
 * corners are placed at both poses and the box is grown by the most a turning corner can leave its
 * chord. Nothing here keeps state between calls.
 */
#include <qnArdevalCore/stock/qnSweepBBox.h>

#include <cadcam/qncadcamException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace qnSweepBBox
{
namespace
{
// Squared sums below this count as an axis-parallel cylinder.
constexpr float kParallel = 1e-6f;
// The linear-fallback threshold of the half-way orientation.
constexpr float kSlerpThreshold = 0.98481f;

bool SameAxis(const Point& a, const Point& b)
{
    return std::fabs(a.x - b.x) < kParallel && std::fabs(a.y - b.y) < kParallel &&
           std::fabs(a.z - b.z) < kParallel;
}

Point ComponentMin(const Point& a, const Point& b)
{
    return Point(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

Point ComponentMax(const Point& a, const Point& b)
{
    return Point(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// Half extents of the end discs from the squared sums of the other two axis
// components per world axis. A sum below the threshold (or at it, for the
// swing) marks an axis-parallel cylinder: the other two extents are r, the
// small one r times its root, so that a barely tilted disc is still covered.
Point DiscExtents(float sx, float sy, float sz, float r, bool inclusive)
{
    const auto small = [&](float s)
    { return inclusive ? std::fabs(s) <= kParallel : std::fabs(s) < kParallel; };
    if (small(sz))
        return Point(r, r, r * std::sqrt(std::fabs(sz)));
    if (small(sy))
        return Point(r, r * std::sqrt(std::fabs(sy)), r);
    if (small(sx))
        return Point(r * std::sqrt(std::fabs(sx)), r, r);
    return Point(r * std::sqrt(sx), r * std::sqrt(sy), r * std::sqrt(sz));
}

// Sorts each component, so swapped corners still yield a min that is not above max.
Box BoxOf(const Point& lo, const Point& hi)
{
    Box box;
    box.min = ComponentMin(lo, hi);
    box.max = ComponentMax(lo, hi);
    return box;
}

Point Rotate(const MATH::Quaternion<float>& q, const Point& p)
{
    return MATH::Quaternion<float>::Rotate(q, p);
}

// Unit length, or null when at most the tolerance long.
bool NormalizeIfLong(Point& v, float tolerance)
{
    const float length = v.GetLength();
    // The negated comparison refuses a NaN length too; v then stays unchanged.
    if (!(length > tolerance))
        return false;
    v = v * (1.0f / length);
    return true;
}

// Any unit vector perpendicular to the unit vector u.
Point Perpendicular(const Point& u)
{
    // Dropping the smallest component leaves a length of at least sqrt(2/3), so the division below
    // never comes near zero. For u = (0, 0, 1) the result is (0, -1, 0).
    Point p = std::fabs(u.x) <= std::fabs(u.y) && std::fabs(u.x) <= std::fabs(u.z) ? Point(0.0f, -u.z, u.y)
              : std::fabs(u.y) <= std::fabs(u.z)                                   ? Point(-u.z, 0.0f, u.x)
                                                                                   : Point(-u.y, u.x, 0.0f);
    return p * (1.0f / p.GetLength());
}

void Corners(const Box& box, Point (&corners)[8])
{
    // Bit 0 of k selects x, bit 1 y and bit 2 z: corner 5 is max x, min y, max z.
    for (int k = 0; k < 8; ++k)
        corners[k] = Point((k & 1) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                           (k & 4) ? box.max.z : box.min.z);
}

float LargestCornerDistance(const Point (&corners)[8])
{
    float largest = 0.0f;
    for (const Point& c : corners)
        largest = std::max(largest, c.GetLength());
    return largest;
}

// The cosine of half the largest angle a point turns through between the
// two orientations: the tool axes' half-angle alone misses a spin about the
// tool axis, so the rotation's own half-angle (|q0 . q1|) bounds it too.
float HalfTurnCosine(const MATH::Quaternion<float>& q0, const MATH::Quaternion<float>& q1)
{
    const Point a0 = Rotate(q0, Point(0.0f, 0.0f, 1.0f));
    const Point a1 = Rotate(q1, Point(0.0f, 0.0f, 1.0f));
    const float byAxes = ((a0 + a1) * 0.5f).GetLength();
    // Dividing by the norms allows for orientations that are not exactly unit length, and the
    // absolute value treats q and -q as the same orientation. A 90 degree spin about z gives 1 by
    // axes but 0.707 by rotation.
    const float norms = std::sqrt(q0.Dot(q0) * q1.Dot(q1));
    const float byRotation = norms > 0.0f ? std::fabs(q0.Dot(q1)) / norms : 1.0f;
    return std::min(byAxes, std::min(byRotation, 1.0f));
}

Box TransformedCornerBox(const Point (&corners)[8], const MATH::Quaternion<float>& q0, const Point& p0,
                         const MATH::Quaternion<float>& q1, const Point& p1)
{
    Box box;
    for (const Point& c : corners)
    {
        box.AddPoint(Rotate(q0, c) + p0);
        box.AddPoint(Rotate(q1, c) + p1);
    }
    return box;
}

// The box is given in axes turned by q but with the world's origin, so rotating its centre is
// enough and no position is added.
OrientedBoxAxesFirst OrientedFromLocal(const MATH::Quaternion<float>& q, const Box& box)
{
    OrientedBoxAxesFirst result;
    result.centre = Rotate(q, (box.min + box.max) * 0.5f);
    result.axes[0] = Rotate(q, Point(1.0f, 0.0f, 0.0f));
    result.axes[1] = Rotate(q, Point(0.0f, 1.0f, 0.0f));
    result.axes[2] = Rotate(q, Point(0.0f, 0.0f, 1.0f));
    result.halfExtents = (box.max - box.min) * 0.5f;
    return result;
}
} // namespace

Box ComputeCylinderSweep(const Point& startPosition, const Point& endPosition, const Point& startAxis,
                         const Point& endAxis, float radius, float length)
{
    if (!SameAxis(startAxis, endAxis))
        return ComputeCylinderSwing(startPosition, endPosition, startAxis, endAxis, radius, length);
    // An axis within the tolerance of +z is replaced by exact z, which makes the disc extent along
    // z exactly 0.
    const Point up(0.0f, 0.0f, 1.0f);
    return ComputeCylinderTranslation(startPosition, endPosition, SameAxis(startAxis, up) ? up : startAxis,
                                      radius, length);
}

// Bounds the centres of both end discs at both positions, then adds the disc extents; the axis
// must have unit length. Moving from (0, 0, 0) to (10, 0, 0) with axis z, radius 2 and length 5
// gives (-2, -2, 0) to (12, 2, 5).
Box ComputeCylinderTranslation(const Point& startPosition, const Point& endPosition, const Point& axis,
                               float radius, float length)
{
    const Point top = axis * length;
    const Point lo = ComponentMin(ComponentMin(startPosition, endPosition),
                                  ComponentMin(startPosition + top, endPosition + top));
    const Point hi = ComponentMax(ComponentMax(startPosition, endPosition),
                                  ComponentMax(startPosition + top, endPosition + top));
    const float sx = axis.y * axis.y + axis.z * axis.z;
    const float sy = axis.x * axis.x + axis.z * axis.z;
    const float sz = axis.x * axis.x + axis.y * axis.y;
    const Point o = DiscExtents(sx, sy, sz, radius, false);
    return BoxOf(lo - o, hi + o);
}

Box ComputeCylinderTranslation(const float (&startPosition)[3], const float (&endPosition)[3],
                               const float (&axis)[3], float radius, float length)
{
    return ComputeCylinderTranslation(Point(startPosition[0], startPosition[1], startPosition[2]),
                                      Point(endPosition[0], endPosition[1], endPosition[2]),
                                      Point(axis[0], axis[1], axis[2]), radius, length);
}

Box ComputeCylinderSwing(const Point& startPosition, const Point& endPosition, const Point& startAxis,
                         const Point& endAxis, float radius, float length)
{
    // For unit axes the mean's length is the cosine of half the swing angle and its direction is
    // the bisector. Exactly opposite axes have a zero mean, and n then stays zero instead of
    // dividing by zero.
    const Point m = (startAxis + endAxis) * 0.5f;
    const float mLength = m.GetLength();
    const Point n =
        (m.x == 0.0f && m.y == 0.0f && m.z == 0.0f) ? Point(0.0f, 0.0f, 0.0f) : m * (1.0f / mLength);
    // The tip's arc bulges beyond its chord by the sagitta.
    const float sagitta = (1.0f - mLength) * length;
    // The swing is taken about the start position; t0 and t1 are the far end's centre before and
    // after it. Axes 60 degrees apart with length 100 give a sagitta of 100 * (1 - 0.866) = 13.4.
    const Point t0 = startPosition + startAxis * length;
    const Point t1 = startPosition + endAxis * length;
    Box b;
    b.AddPoint(startPosition);
    b.AddPoint(t0);
    b.AddPoint(t1);
    b.AddPoint(t0 + n * sagitta);
    b.AddPoint(t1 + n * sagitta);
    // The travel is added after the swing: negative components of d move only min, positive ones
    // only max.
    const Point d = endPosition - startPosition;
    b.min += ComponentMin(d, Point(0.0f, 0.0f, 0.0f));
    b.max += ComponentMax(d, Point(0.0f, 0.0f, 0.0f));

    // An axis component that changes sign passes zero on the way, where the disc reaches its full
    // radius along that world axis, so the sum becomes 1. Otherwise the larger of the two end
    // values is used.
    const auto opposite = [](float u, float v) { return (u > 0.0f && v < 0.0f) || (u < 0.0f && v > 0.0f); };
    const Point& a0 = startAxis;
    const Point& a1 = endAxis;
    const float sx =
        opposite(a0.x, a1.x) ? 1.0f : std::max(a0.y * a0.y + a0.z * a0.z, a1.y * a1.y + a1.z * a1.z);
    const float sy =
        opposite(a0.y, a1.y) ? 1.0f : std::max(a0.x * a0.x + a0.z * a0.z, a1.x * a1.x + a1.z * a1.z);
    const float sz =
        opposite(a0.z, a1.z) ? 1.0f : std::max(a0.x * a0.x + a0.y * a0.y, a1.x * a1.x + a1.y * a1.y);
    const Point o = DiscExtents(sx, sy, sz, radius, true);
    return BoxOf(b.min - o, b.max + o);
}

qnvBox3 ComputeOrientedCylinderSweep(const Point& startPosition, const Point& endPosition,
                                     const Point& startAxis, const Point& endAxis, float radius, float length)
{
    const float half = length * 0.5f;
    // u follows the travel of the cylinder's middle, which aligns the box's first axis with the
    // motion.
    Point u = (endPosition + endAxis * half) - (startPosition + startAxis * half);
    if (!NormalizeIfLong(u, kParallel))
    {
        const float a0Length = startAxis.GetLength();
        if (!(a0Length > 0.0f))
            throw qncadcamException(cadcam::kCantNormalizeNullVector);
        const Point c = startAxis * (1.0f / a0Length);
        // Without travel, u only has to be perpendicular to c, which this vector is; c = (0, 0, 1)
        // gives (1, 0, 0). It vanishes when the three components of c are equal, and then (c.z, 0,
        // -c.x) is perpendicular.
        u = Point(c.z * c.z - c.x * c.y, c.x * c.x - c.y * c.z, c.y * c.y - c.x * c.z);
        if (u.x == 0.0f && u.y == 0.0f && u.z == 0.0f)
            u = Point(c.z, 0.0f, -c.x);
        u = u * (1.0f / u.GetLength());
    }
    Point w = startAxis + endAxis;
    if (!NormalizeIfLong(w, kParallel))
        w = Perpendicular(u);
    Point v = w.Cross(u);
    if (!NormalizeIfLong(v, kParallel))
        v = Perpendicular(u);
    // Recomputing w makes the three axes mutually perpendicular; the first w was only the
    // direction of the summed axes.
    w = u.Cross(v);
    if (!NormalizeIfLong(w, kParallel))
        w = Perpendicular(u);

    // Positions are taken relative to this centre, while axes are only projected onto the basis. A
    // cylinder of radius 1 and length 4 along z, moving from x = 0 to 10, has its centre at (5, 0,
    // 2) and half sizes 6, 1 and 2.
    const Point centre = ((startPosition + endPosition) + (startAxis + endAxis) * half) * 0.5f;
    const auto local = [&](const Point& p) { return Point(p.Dot(u), p.Dot(v), p.Dot(w)); };
    const Box box = ComputeCylinderSweep(local(startPosition - centre), local(endPosition - centre),
                                         local(startAxis), local(endAxis), radius, length);
    const Point middle = (box.min + box.max) * 0.5f;
    const Point world = centre + u * middle.x + v * middle.y + w * middle.z;
    const Point halfSize = (box.max - box.min) * 0.5f;
    using V = math::TVector3<float>;
    return qnvBox3(V(world.x, world.y, world.z), V(u.x, u.y, u.z), V(v.x, v.y, v.z), V(w.x, w.y, w.z),
                   V(halfSize.x, halfSize.y, halfSize.z));
}

Box ComputeLocalBoxBetweenFrames(const Frame& start, const Frame& end, const Box& localBox)
{
    if (!localBox.IsInitialized())
        return Box();
    Point corners[8];
    Corners(localBox, corners);
    Box box = TransformedCornerBox(corners, start.orientation, start.position, end.orientation, end.position);
    // A turning corner bulges past the straight line between its end points by at most its
    // distance from the local origin times (1 - cosine of the half turn). A 90 degree turn with
    // the farthest corner at 10 grows each side by 2.93.
    const float grow =
        (1.0f - HalfTurnCosine(start.orientation, end.orientation)) * LargestCornerDistance(corners);
    box.min -= Point(grow, grow, grow);
    box.max += Point(grow, grow, grow);
    return box;
}

Box ComputeProfileBoxBetweenFrames(const Frame& start, const Frame& end,
                                   const cadcam::qn2dBoundingBox<float>& profile)
{
    // The profile lies in the local plane y = 0: its x stays x and its y becomes z.
    const Point points[4] = {
        Point(profile.min.x, 0.0f, profile.min.y), Point(profile.min.x, 0.0f, profile.max.y),
        Point(profile.max.x, 0.0f, profile.min.y), Point(profile.max.x, 0.0f, profile.max.y)};
    Box box;
    for (const Point& p : points)
    {
        box.AddPoint(Rotate(start.orientation, p) + start.position);
        box.AddPoint(Rotate(end.orientation, p) + end.position);
    }
    return box;
}

OrientedBoxAxesFirst ComputeOrientedLocalBoxBetweenFrames(const Frame& start, const Frame& end,
                                                          const Box& localBox)
{
    using Q = MATH::Quaternion<float>;
    if (!localBox.IsInitialized())
        return OrientedBoxAxesFirst();
    // Box axes halfway between both orientations leave each pose only half the turn away from
    // them. Corners and positions are both rotated by back, so the box is built in the halfway
    // axes, and OrientedFromLocal returns it to the world.
    const Q halfway = Q::Slerp(start.orientation, end.orientation, 0.5f, kSlerpThreshold);
    const Q back = halfway.Conjugate();
    const Q r0 = Q::MultiplyNormalized(back, start.orientation);
    const Q r1 = Q::MultiplyNormalized(back, end.orientation);
    Point corners[8];
    Corners(localBox, corners);
    Box box = TransformedCornerBox(corners, r0, Rotate(back, start.position), r1, Rotate(back, end.position));
    const float grow =
        (1.0f - HalfTurnCosine(start.orientation, end.orientation)) * LargestCornerDistance(corners);
    box.min -= Point(grow, grow, grow);
    box.max += Point(grow, grow, grow);
    return OrientedFromLocal(halfway, box);
}

OrientedBoxAxesFirst ComputeOrientedLocalBoxAtFrame(const Frame& frame, const Box& localBox)
{
    if (!localBox.IsInitialized())
        return OrientedBoxAxesFirst();
    // The position is expressed in the frame's own axes because OrientedFromLocal rotates the
    // centre, which brings it back to world axes.
    const Point shift = Rotate(frame.orientation.Conjugate(), frame.position);
    return OrientedFromLocal(frame.orientation, BoxOf(localBox.min + shift, localBox.max + shift));
}

Box ComputeInflatedBoxOfFourPoints(float r, const Point& p0, const Point& p1, const Point& p2,
                                   const Point& p3)
{
    const Point lo = ComponentMin(ComponentMin(p0, p1), ComponentMin(p2, p3));
    const Point hi = ComponentMax(ComponentMax(p0, p1), ComponentMax(p2, p3));
    const Point grow(r, r, r);
    return BoxOf(lo - grow, hi + grow);
}
} // namespace qnSweepBBox
} // namespace Ardeval
